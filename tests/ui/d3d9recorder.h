#ifndef D3D9RECORDER_H
#define D3D9RECORDER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "d3d9layer.h"

class RecObject;

// One DrawPrimitive as the device saw it: the state it drew with and a
// copy of the vertices of stream 0.
struct RecordedDraw
{
    uint32_t   fvf {0};
    uint32_t   stride {0};
    uint32_t   count {0};
    bool       blending {false};
    QString    texture0;     // object name, "none" when unbound
    QByteArray vertices;
};

// A Direct3D 9 library that does what a driver would do with the calls
// made of it, in memory, and writes each call down in order. Constructed,
// it is "D3D9" (and the power calls of "KERNEL32") in the platform library
// registry; destroyed, the libraries are missing again.
//
// Every call's result can be scripted by the call's name: a queue of
// results for the next calls, then a standing result, else success. The
// log names objects as "d3d", "dev", "tex1", "tex1.level0", "surf2",
// "vb3", "backbuffer"; flags and enumerations appear as numbers.
//
// Objects are counted as the platform counts them; one that is used after
// its last Release is written down as misuse instead of being touched.
class D3D9Recorder
{
  public:
    D3D9Recorder();
    ~D3D9Recorder();
    D3D9Recorder(const D3D9Recorder &) = delete;
    D3D9Recorder &operator=(const D3D9Recorder &) = delete;

    // Results of the next calls of that name, one each.
    void Script(const QString &call, const QList<d3d9::HRESULT> &results);
    // The result of every later call of that name after the script.
    void SetResult(const QString &call, d3d9::HRESULT result);

    // The log, one line per call, e.g. "SetRenderState(27,1)".
    QStringList Calls(void);
    // The lines that begin with one of the prefixes.
    QStringList Calls(const QStringList &prefixes);
    void ClearCalls(void);
    QList<RecordedDraw> Draws(void);
    QList<uint32_t> PowerRequests(void);
    QStringList Misuse(void);

    // Objects handed out and not yet released to 0.
    int LiveObjects(void);
    // Pixels of a surface or texture level (by log name), as 32-bit words.
    QList<uint32_t> Pixels(const QString &name);
    int Pitch(const QString &name);

    // What creation is answered with.
    bool                         m_entryGivesNone {false};
    d3d9::D3DFORMAT              m_displayFormat {d3d9::D3DFMT_X8R8G8B8};
    QSet<d3d9::D3DFORMAT>        m_backBufferFormats;
    QSet<QPair<d3d9::D3DFORMAT, d3d9::D3DFORMAT>> m_conversions;

    // What creation was asked for.
    uint32_t                     m_sdkVersion {0};
    d3d9::D3DPRESENT_PARAMETERS  m_presentParams {};
    uint32_t                     m_behaviourFlags {0};
    d3d9::HWND                   m_focusWindow {0};

    // Used by the objects.
    d3d9::HRESULT Result(const QString &call);
    void Log(const QString &line);
    void AddMisuse(const QString &what);
    void AddDraw(const RecordedDraw &draw);
    void AddPower(uint32_t flags);
    void Adopt(RecObject *object);
    QString NextName(const QString &kind);
    RecObject *Find(const QString &name);

    static D3D9Recorder *Current(void);

  private:
    QMutex                                  m_lock;
    QStringList                             m_calls;
    QHash<QString, QList<d3d9::HRESULT>>    m_scripts;
    QHash<QString, d3d9::HRESULT>           m_results;
    QList<RecordedDraw>                     m_draws;
    QList<uint32_t>                         m_power;
    QStringList                             m_misuse;
    QList<RecObject *>                      m_objects;
    int                                     m_serial {0};
};

// Vertex layouts as the render device writes them.
struct RecRectVertex
{
    float    x, y, z, rhw;
    uint32_t diffuse;
};

struct RecTextureVertex
{
    float    x, y, z, rhw;
    uint32_t diffuse;
    float    u1, v1, u2, v2;
};

template <typename Vertex>
std::vector<Vertex> VerticesOf(const RecordedDraw &draw)
{
    std::vector<Vertex> out(static_cast<size_t>(draw.vertices.size()) /
                            sizeof(Vertex));
    if (!out.empty())
        memcpy(out.data(), draw.vertices.constData(), out.size() * sizeof(Vertex));
    return out;
}

#endif // D3D9RECORDER_H
