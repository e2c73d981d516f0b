# Identity and build settings of the deliverables. The plug-in target
# `Tessaphone` is the static library of shared code (engine, editor, embedded
# font); `Tessaphone_VST3` is the VST3 module built from it. Tests, benchmarks
# and tools link the same shared-code library.

set(TESSAPHONE_MAKER_DOMAIN "ruvelaudio.com" CACHE STRING
    "The maker's web domain: home page, web button and update check")
set(TESSAPHONE_MAKER_EMAIL "support@ruvelaudio.com" CACHE STRING
    "The maker's contact e-mail address")
set(TESSAPHONE_AAX_SDK_PATH "" CACHE PATH
    "Path of Avid's AAX SDK; AAX is only built on Windows and macOS")

# The update check's server. A build that makes tests or benchmarks asks a port on
# loopback instead, which the tests serve themselves: nothing a test opens reaches beyond
# this machine. The plug-in as shipped (scripts/build.sh) asks the maker's own server.
set(TESSAPHONE_TEST_UPDATE_PORT 18437 CACHE STRING
    "Port on 127.0.0.1 that test builds send the update check to (outside the ephemeral range)")

if(TESSAPHONE_BUILD_TESTS OR TESSAPHONE_BUILD_BENCH OR TESSAPHONE_FUZZ)
    set(tessaphone_update_server "http://127.0.0.1:${TESSAPHONE_TEST_UPDATE_PORT}")
else()
    set(tessaphone_update_server "https://${TESSAPHONE_MAKER_DOMAIN}")
endif()

message(STATUS "Tessaphone: the update check asks ${tessaphone_update_server}")

set(tessaphone_formats VST3)

if((WIN32 OR APPLE) AND TESSAPHONE_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${TESSAPHONE_AAX_SDK_PATH}")
    list(APPEND tessaphone_formats AAX)
endif()

juce_add_plugin(Tessaphone
    PRODUCT_NAME "Tessaphone"
    COMPANY_NAME "Ruvel Audio"
    COMPANY_WEBSITE "https://${TESSAPHONE_MAKER_DOMAIN}"
    COMPANY_EMAIL "${TESSAPHONE_MAKER_EMAIL}"
    BUNDLE_ID "com.ruvelaudio.tessaphone"
    VERSION "2.5.0"
    PLUGIN_MANUFACTURER_CODE RUVL
    PLUGIN_CODE TSPH
    DESCRIPTION "Tessaphone"
    FORMATS ${tessaphone_formats}
    VST3_CATEGORIES Fx Dynamics
    AAX_IDENTIFIER "com.ruvelaudio.tessaphone.AAX"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB tessaphone_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp")

target_sources(Tessaphone PRIVATE ${tessaphone_sources})
target_include_directories(Tessaphone PUBLIC
    "${CMAKE_CURRENT_SOURCE_DIR}/engine"
    "${CMAKE_CURRENT_SOURCE_DIR}/editor")

if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/resources/SulphurPoint-Bold.ttf")
    juce_add_binary_data(TessaphoneResources
        HEADER_NAME BinaryData.h
        NAMESPACE BinaryData
        SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/resources/SulphurPoint-Bold.ttf")
    target_link_libraries(Tessaphone PRIVATE TessaphoneResources)
endif()

target_compile_definitions(Tessaphone
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        TESSAPHONE_MAKER_DOMAIN="${TESSAPHONE_MAKER_DOMAIN}"
        TESSAPHONE_UPDATE_SERVER="${tessaphone_update_server}")

target_link_libraries(Tessaphone
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

# A library missing from the link must fail the build, not the host's load. Sanitizer
# builds are the exception: their runtime comes from the executable that loads the
# module, so the module itself must leave those symbols open.
get_target_property(tessaphone_vst3_link_options Tessaphone_VST3 LINK_OPTIONS)
if(NOT tessaphone_vst3_link_options)
    set(tessaphone_vst3_link_options "")
endif()
list(REMOVE_ITEM tessaphone_vst3_link_options "-Wl,--no-undefined")
if(NOT TESSAPHONE_SANITIZE)
    list(APPEND tessaphone_vst3_link_options "-Wl,--no-undefined")
endif()
set_target_properties(Tessaphone_VST3 PROPERTIES LINK_OPTIONS "${tessaphone_vst3_link_options}")

# Everything that compiles against the shared code must see JUCE configured
# exactly as the library was.
function(tessaphone_use_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Tessaphone,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Tessaphone,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:Tessaphone,COMPILE_OPTIONS>)
    target_link_libraries(${target} PRIVATE Tessaphone)
endfunction()
