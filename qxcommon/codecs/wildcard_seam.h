// qxcommon/codecs/wildcard_seam.h — a test seam of the wildcard matcher.
#pragma once

namespace qx::codecs::testing {

/// With `on`, every pattern that holds a star is matched by segments (the
/// way the matcher takes when its first walk grows costly), so tests can
/// hold both ways to the same answers on any input.
void MatchWildcardsBySegments(bool on) noexcept;

}  // namespace qx::codecs::testing
