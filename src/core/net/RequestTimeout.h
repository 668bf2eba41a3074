#pragma once

// How long one request to a service (a directory page, the update check) may
// take before it is given up.
namespace RequestTimeout {

inline constexpr int Milliseconds = 30000;

} // namespace RequestTimeout
