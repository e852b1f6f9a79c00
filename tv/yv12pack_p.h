#ifndef YV12PACK_P_H
#define YV12PACK_P_H

#include <QSize>

// How a frame of a given size is packed: whether anything is written, how
// many pixels of each row the vector pass packs (from column 0) and how
// many the plain pass packs after them.
struct Yv12PackPlan
{
    bool write {false};
    int  vectorWidth {0};
    int  plainWidth {0};
};

Yv12PackPlan PlanProgressivePack(QSize size);
Yv12PackPlan PlanInterlacedPack(QSize size);

// The plain passes over columns [x0, x1) of every row, which must be even
// and inside the frame of a size its plan writes. Over the whole width
// they are the reference of the packing routines, and without SIMD the
// vector passes run as them.
void PackProgressiveColumnsPlain(const unsigned char *src, unsigned char *dst,
                                 const int offsets[3], const int pitches[3],
                                 QSize size, int x0, int x1);
void PackInterlacedColumnsPlain(const unsigned char *src, unsigned char *dst,
                                const int offsets[3], const int pitches[3],
                                QSize size, int x0, int x1);

#endif // YV12PACK_P_H
