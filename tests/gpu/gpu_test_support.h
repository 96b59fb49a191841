/*
 * Compiles HLSL test shaders to SPIR-V with shaderc under a fixed register-to-binding layout, and
 * builds a small device configuration with validation requested. Both helpers are inline and carry
 * no state between calls.
 */
#pragma once

// Test helpers: HLSL compiled straight with shaderc for the layer's register mapping.
#include "gpu/device.h"

#include <shaderc/shaderc.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::test {

// Targets Vulkan 1.3 and offsets HLSL registers by class in the five stages listed: b registers
// bind from 0, t from 16 and s from 32, so t3 becomes binding 19 and s0 binding 32.
inline std::vector<std::uint8_t> compileHlsl(const std::string& source, shaderc_shader_kind kind,
                                             const char* entry) {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    for (auto stage : {shaderc_vertex_shader, shaderc_fragment_shader, shaderc_tess_control_shader,
                       shaderc_tess_evaluation_shader, shaderc_geometry_shader}) {
        shaderc_compile_options_set_binding_base_for_stage(options, stage, shaderc_uniform_kind_buffer, 0);
        shaderc_compile_options_set_binding_base_for_stage(options, stage, shaderc_uniform_kind_texture, 16);
        shaderc_compile_options_set_binding_base_for_stage(options, stage, shaderc_uniform_kind_sampler, 32);
    }
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source.data(), source.size(), kind, "test.hlsl", entry, options);
    const bool ok = shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
    // The message and the bytes point into the result, so both are copied out before it is
    // released; the compiler and options are released before any throw.
    std::string message = shaderc_result_get_error_message(result);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(shaderc_result_get_bytes(result));
    std::vector<std::uint8_t> code(bytes, bytes + shaderc_result_get_length(result));
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    if (!ok) {
        // A compilation error becomes an exception carrying the compiler's message, which fails
        // the calling test.
        throw std::runtime_error(message);
    }
    return code;
}

// A device with validation on where the layer is installed.
inline gpu::DeviceConfig testDeviceConfig(std::uint32_t width, std::uint32_t height) {
    // Only the size and validation are set; every other field keeps DeviceConfig's defaults.
    gpu::DeviceConfig config;
    config.width = width;
    config.height = height;
    config.validation = true;
    return config;
}

} // namespace vantorel::test
