#ifndef ZORVIMAGEREADER_H
#define ZORVIMAGEREADER_H

#include <QImageReader>
#include <QString>

#include "zorvuiexp.h"

class QNetworkReply;

// An image reader on a local file, a file of the current theme or a web
// URL fetched through the download manager. Image loaders hand it to
// ZorvImage::Load; animated pictures read frame by frame through it.
class ZUI_PUBLIC ZorvImageReader : public QImageReader
{
  public:
    explicit ZorvImageReader(const QString &fileName);
    ~ZorvImageReader();
    ZorvImageReader(const ZorvImageReader &) = delete;
    ZorvImageReader &operator=(const ZorvImageReader &) = delete;

  private:
    QString        m_fileName;
    QNetworkReply *m_networkReply {nullptr};
};

#endif // ZORVIMAGEREADER_H
