// qxcommon/codecs/base64_seam.h — a test seam of the Base64 coder.
#pragma once

namespace qx::codecs::testing {

/// Caps the vector width the Base64 coder uses: 0 scalar only, 16 up to
/// SSSE3, 32 (the default) whatever the processor offers. Lets tests hold
/// every path to the same results on any machine.
void LimitBase64Vectors(int lanes) noexcept;

}  // namespace qx::codecs::testing
