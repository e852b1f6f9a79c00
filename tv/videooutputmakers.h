#ifndef VIDEOOUTPUTMAKERS_H
#define VIDEOOUTPUTMAKERS_H

#include <functional>

#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include "zorvcodecid.h"
#include "zorvtvexp.h"

class VideoOutput;

// Who makes the renderer of each name. The null renderer is always here;
// the device renderers register themselves where their device exists, so
// a name without a maker makes nothing and creation tries the next one.
class ZTV_PUBLIC VideoOutputMakers
{
  public:
    using Maker = std::function<VideoOutput *(const QString &name)>;
    using AllowedFunc =
        std::function<QStringList(ZorvCodecID codec, const QSize &size)>;

    static void Register(const QString &name, const Maker &maker);
    // Every OpenGL variant but the VAAPI one is made by the "opengl"
    // maker, which is handed the variant's name.
    static VideoOutput *Make(const QString &name);
    // What the Direct3D and OpenGL renderer classes allow for a stream,
    // in that order.
    static QStringList AllowedRenderers(ZorvCodecID codec, const QSize &size);

    // While it lives only the given makers exist and, when given, the
    // allowed list comes from allowed; then the previous state returns.
    class ZTV_PUBLIC Scope
    {
      public:
        explicit Scope(const QMap<QString, Maker> &makers,
                       const AllowedFunc &allowed = AllowedFunc());
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

      private:
        QMap<QString, Maker> m_savedMakers;
        AllowedFunc          m_savedAllowed;
    };
};

#endif // VIDEOOUTPUTMAKERS_H
