#ifndef GOOM_H
#define GOOM_H

#include <cstdint>

#include "zorvtvexp.h"

// The picture generator behind the "Goom" visualisers: an animated picture
// of a fixed size driven by 512 samples per channel. Its state is one per
// process, as the calls take no handle; the goom visualiser makes sure only
// one user holds it at a time.
//
// Pictures are width x height 32-bit pixels whose bytes are R, G, B, A in
// memory order (alpha always 255), ready for an RGBA upload. Each update
// returns the other of two buffers, so a new picture always has a new
// pointer; the previous one stays valid until the update after.

// Sets the picture size and starts from black. A generator already running
// is closed first. cinemascope is not used: the whole picture is drawn.
ZTV_PUBLIC void goom_init(int width, int height, int cinemascope);

// The next picture from one block of samples (left, then right). forced is
// not used: every update is of one kind. Null before goom_init or when its
// size was empty.
ZTV_PUBLIC uint32_t *goom_update(const int16_t data[2][512], int forced);

// Frees both pictures; pointers handed out before become invalid.
ZTV_PUBLIC void goom_close(void);

#endif // GOOM_H
