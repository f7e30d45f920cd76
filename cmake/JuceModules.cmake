# The framework's modules, compiled once per build configuration.
#
# JUCE's CMake support makes every module (juce::juce_core, ...) an INTERFACE
# library whose INTERFACE_SOURCES are the module's .cpp files. Whatever links a
# module, directly or through a PUBLIC dependency, compiles those sources again
# into itself: the shared code, the VST3 target, every test, bench and fuzz
# program. Here the modules are linked PRIVATEly into one static library, so
# their sources are compiled into it and nowhere else; what a user of the
# framework's headers needs (include paths, compile definitions and options)
# is re-exported as that library's usage requirements, and the modules' system
# libraries follow as link-only dependencies.
#
# qrv_add_module_library(<target> MODULES <juce module>... [PLUGIN <shared-code target>])
#   PLUGIN: compile the modules as that plug-in's shared code does (its name,
#   the formats it is built for, hidden symbols), so every program that links
#   the library runs the framework code the shipped plug-in runs.
function(qrv_add_module_library target)
    cmake_parse_arguments(ARG "" "PLUGIN" "MODULES" ${ARGN})

    add_library(${target} STATIC)
    target_link_libraries(${target} PRIVATE ${ARG_MODULES})
    # Debian's framework decodes images with the system's libpng and libjpeg;
    # juce_add_plugin and friends link them to each target that compiles the
    # modules, which is now this one.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()

    foreach(module IN LISTS ARG_MODULES)
        # Evaluated transitively: a module's dependencies (juce_core, the
        # VST3 SDK headers, pkg-config flags) come along.
        foreach(requirement INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
            set_property(TARGET ${target} APPEND PROPERTY INTERFACE_${requirement}
                "$<TARGET_PROPERTY:${module},INTERFACE_${requirement}>")
        endforeach()
        set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
            "$<TARGET_PROPERTY:${module},INTERFACE_SYSTEM_INCLUDE_DIRECTORIES>")
    endforeach()
    target_compile_features(${target} PUBLIC cxx_std_17)

    if(ARG_PLUGIN)
        # The plug-in's identity (JucePlugin_Name, ...) and its formats
        # (JucePlugin_Build_VST3, ...), exactly as juce_add_plugin gave them to
        # the shared code; the framework reads a few of them (accessibility
        # name, standalone-only paths).
        get_target_property(identity ${ARG_PLUGIN} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(formats ${ARG_PLUGIN} COMPILE_DEFINITIONS)
        list(FILTER identity INCLUDE REGEX "^(JucePlugin_|JUCE_STANDALONE_APPLICATION=)")
        list(FILTER formats INCLUDE REGEX "^(JucePlugin_Build_|JUCE_SHARED_CODE=)")
        target_compile_definitions(${target} PRIVATE ${identity} ${formats})
        set_target_properties(${target} PROPERTIES
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN TRUE)
    endif()

    set_property(GLOBAL APPEND PROPERTY QRV_MODULE_LIBRARIES ${target})
endfunction()

# Fails the configuration when a target other than a module library (or one
# listed as allowed) links a framework module directly: it would compile the
# module sources once more. Link the shared code or a module library instead.
# Also when such a target sets a framework setting (JUCE_...=) itself: the
# modules, compiled elsewhere, would not see it, and the framework's headers
# would differ between its own code and the code using it. Set those on the
# module library. Call once, after every target is defined.
function(qrv_check_module_builds)
    cmake_parse_arguments(ARG "" "" "ALLOW" ${ARGN})
    get_property(libraries GLOBAL PROPERTY QRV_MODULE_LIBRARIES)
    # The framework's own list of its modules (internal to its CMake code).
    # Should a framework version drop or rename it, the check below would
    # find no module and pass every target: stop instead.
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    if(NOT modules)
        message(FATAL_ERROR "The framework's list of modules (global property _juce_module_names) "
            "is empty, so the check that no program links a framework module directly cannot "
            "run. Update qrv_check_module_builds in cmake/JuceModules.cmake for this framework version.")
    endif()

    set(dirs ${PROJECT_SOURCE_DIR})
    set(offenders)
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            # The framework's own targets (modules, plug-in format wrappers).
            if(target IN_LIST libraries OR target IN_LIST ARG_ALLOW OR target MATCHES "^juce_")
                continue()
            endif()
            foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
                get_target_property(definitions ${target} ${property})
                foreach(definition IN LISTS definitions)
                    if(definition MATCHES "^JUCE_[A-Z0-9_]+="
                       AND NOT definition MATCHES "^JUCE_(SHARED_CODE|STANDALONE_APPLICATION|GLOBAL_MODULE_SETTINGS_INCLUDED)=")
                        list(APPEND offenders "${target} (${definition})")
                    endif()
                endforeach()
            endforeach()
            get_target_property(links ${target} LINK_LIBRARIES)
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^juce::" "" link "${link}")
                if(link IN_LIST modules)
                    get_target_property(sources ${link} INTERFACE_SOURCES)
                    if(sources)
                        list(APPEND offenders "${target} (${link})")
                    endif()
                endif()
            endforeach()
        endforeach()
    endwhile()

    if(offenders)
        list(JOIN offenders ", " offenders)
        message(FATAL_ERROR "These targets link framework modules directly (they would compile "
            "them again) or set framework settings the modules would not see: ${offenders}. "
            "Link Quorvane (or a module library) instead, and set framework settings on the "
            "module library.")
    endif()
endfunction()
