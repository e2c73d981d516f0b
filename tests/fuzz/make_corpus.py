#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer: blocks the plug-in writes itself, blocks
that other versions or hosts could hand back, and the broken forms a reader must refuse.
Run it from anywhere; it rewrites tests/fuzz/corpus/."""

import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")
MAGIC = 0x21324356
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '


def param(pid, value=None, extra=""):
    value_part = "" if value is None else ' value="%s"' % value
    return '<PARAM id="%s"%s%s/>' % (pid, value_part, extra)


def document(children, root="PARAMETERS", root_attributes=""):
    return DECLARATION + "<%s%s>%s</%s>" % (root, root_attributes, children, root)


def block(text, length=None, magic=MAGIC, terminator=b"\0"):
    data = text.encode("utf-8") if isinstance(text, str) else text
    if length is None:
        length = len(data)
    return struct.pack("<II", magic, length & 0xFFFFFFFF) + data + terminator


DEFAULTS = [("backColor", "0.0"), ("gain", "0.0"), ("lowValue", "10.0"),
            ("midValue", "50.0"), ("reverb", "0.0"), ("topValue", "15.0")]
fresh = document("".join(param(i, v) for i, v in DEFAULTS))
changed = document("".join(param(i, v) for i, v in [
    ("backColor", "5.0"), ("gain", "-6.5"), ("lowValue", "12.34000015258789"),
    ("midValue", "25.0"), ("reverb", "1.0"), ("topValue", "16.5")]))

seeds = {
    "fresh": block(fresh),
    "changed": block(changed),
    "lowercase-root": block(document(param("topValue", "20"), root="parameters")),
    "foreign-content": block(document(
        param("topValue", "20", ' lane="3"') + param("oldKnob", "1.5")
        + '<EDITOR zoom="2"><PANEL open="1"/></EDITOR>', root_attributes=' format="7"')),
    "missing-value": block(document(param("topValue"))),
    "out-of-range": block(document(param("topValue", "50") + param("gain", "-1e300")
                                   + param("backColor", "nan") + param("reverb", "inf"))),
    "duplicates": block(document(param("topValue", "20") + param("topValue", "25"))),
    "escapes": block(document(param("topValue", "&#x31;&#54;.5") + "<!-- note --><![CDATA[x]]>text&amp;&lt;")),
    "length-larger": block(fresh, length=len(fresh) + 1000),
    "length-smaller": block(fresh + "<junk", length=len(fresh)),
    "no-terminator": block(fresh, terminator=b""),
    "vst3-trailer": block(fresh) + b"<?xml?><JUCEPrivateData/>" + struct.pack("<Q", 25) + b"JUCEPrivateData",
    "utf8-cut": block(DECLARATION.encode() + b'<PARAMETERS a="\xe2\x82', terminator=b""),
    "nested": block(document("<A>" * 40 + "</A>" * 40)),
    "processing-instruction": block(document("<?note?>text" + param("topValue", "20"))),
    "reference-cut-off": block(document(param("topValue", "20")).encode() + b"&#x3", terminator=b""),
    "entity-with-markup": block(document(param("topValue", "20") + "&<PARAM/>;")),
    "repeated-attribute": block(document('<PARAM id="topValue" value="20" value="25"/>')),
    "doctype": block(DECLARATION + '<!DOCTYPE PARAMETERS [<!ENTITY v "20">]> '
                     '<PARAMETERS><PARAM id="topValue" value="&v;"/></PARAMETERS>'),
    "eight-bytes": block(fresh)[:8],
    "magic-big-endian": block(fresh, magic=0x56433221),
    "length-zero": block(fresh, length=0),
    "length-top-bit": block(fresh, length=len(fresh) | 0x80000000),
    "not-xml": block("this is not XML"),
    "other-root": block(document(param("topValue", "20"), root="STATE")),
}

os.makedirs(corpus, exist_ok=True)
for name in os.listdir(corpus):
    os.remove(os.path.join(corpus, name))
for name, data in sorted(seeds.items()):
    with open(os.path.join(corpus, name + ".bin"), "wb") as f:
        f.write(data)
print("wrote %d seeds to %s" % (len(seeds), corpus))
