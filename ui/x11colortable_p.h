#ifndef X11COLORTABLE_P_H
#define X11COLORTABLE_P_H

// The classic X11 colour list, compiled in (scripts/gen_x11_colors.py).
struct X11ColorEntry
{
    const char *name;
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

extern const X11ColorEntry kX11Colors[];
extern const int kX11ColorCount;

#endif // X11COLORTABLE_P_H
