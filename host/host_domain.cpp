// The application domain: its creation, the failure it can report, and the host's
// shut-down.
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "host.h"

namespace tlx {

const char* const kDomainName = "TellurixCLRHostDomain";

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
size_t utf8_sequence_length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // The lead byte's high bits give the length, and its remaining bits are the top bits of the
    // code point. A continuation byte (0x80 to 0xBF) or anything from 0xF8 up matches no pattern
    // and ends in 0.
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned int code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
    // inside the string.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 starts with code 0x03 and becomes (0x03
        // << 6) | 0x29 = 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, so the first two entries only fill the places of 0 and 1. For 0xC0 0xAF
    // the code is 0x2F, below the 0x80 that two bytes must reach, and the sequence is refused.
    static const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// Paths are UTF-8 already on this platform; a path whose bytes are not valid
// UTF-8 cannot be handed to the runtime.
std::string to_utf8(const std::string& path) {
    // Steps by whole sequences, so each check starts on a lead byte. An empty path passes
    // unchanged.
    for (size_t i = 0; i < path.size();) {
        const size_t length = utf8_sequence_length(path, i);
        if (length == 0) throw std::range_error("bad conversion");
        i += length;
    }
    return path;
}

// Copies everything into message_ because the pointers passed in belong to locals of
// create_default_domain, which are gone once the exception leaves it.
CoreClrInitException::CoreClrInitException(int code, const char* exe_path, const char* domain_name,
                                           int property_count, const char* const* keys,
                                           const char* const* values) {
    std::ostringstream text;
    // The cast makes a negative code print as its 32-bit pattern: -2147467259 becomes 0x80004005.
    text << "coreclr_initialize failed (0x" << std::hex << static_cast<unsigned int>(code) << ")";
    text << " [<APP_DOMAIN_NAME>='" << domain_name << "',<HOST_EXE_PATH>='" << exe_path << "'";
    for (int i = 0; i < property_count; ++i) text << ",<" << keys[i] << ">='" << values[i] << "'";
    text << "]";
    message_ = text.str();
}

bool create_default_domain(CoreClrHost& host) {
    // False means that an earlier call already made the domain, not that creation failed; failures
    // leave as exceptions.
    if (host.domain_initialized) return false;
    host_trace("Creating default AppDomain...");
    // These strings must outlive the initialize_fn call, since the values array holds only
    // pointers into them.
    const std::string app_paths = to_utf8(host.assembly_paths);
    const std::string ni_paths = app_paths;
    const std::string native_paths = app_paths;
    host_trace("APP_PATH: '%s'", app_paths.c_str());
    host_trace("APP_NI_PATHS: '%s'", ni_paths.c_str());
    host_trace("NATIVE_DLL_SEARCH_DIRECTORIES: '%s'", native_paths.c_str());

    // Keys and values pair up by index, and property_count must equal the length of both arrays.
    const char* keys[] = {"TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS", "APP_NI_PATHS",
                          "NATIVE_DLL_SEARCH_DIRECTORIES", "AppDomainCompatSwitch"};
    const char* values[] = {"", app_paths.c_str(), ni_paths.c_str(), native_paths.c_str(),
                            "UseLatestBehaviorWhenTFMNotSpecified"};
    constexpr int property_count = 5;

    const std::string exe_path = to_utf8(host.exe_path);
    host_trace("HOST_EXE_PATH: '%s'", exe_path.c_str());
    const int result = host.initialize_fn(exe_path.c_str(), kDomainName, property_count, keys, values);
    if (result != 0)
        throw CoreClrInitException(result, exe_path.c_str(), kDomainName, property_count, keys, values);
    // Set only after success, so a failed attempt leaves the flag false and a later call tries
    // again.
    host.domain_initialized = true;
    host_trace("Default AppDomain ready.");
    return true;
}

}  // namespace tlx
