#ifndef AUDIOSIMD_P_H
#define AUDIOSIMD_P_H

namespace AudioSIMD
{
// The processor offers SSE2 (asked once).
bool HasSSE2();
// HasSSE2 and the vector paths are not switched off.
bool Enabled();
} // namespace AudioSIMD

#endif // AUDIOSIMD_P_H
