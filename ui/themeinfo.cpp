#include "themeinfo.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

#include "logging/zorvlogging.h"
#include "network/zorvdownloadmanager.h"
#include "xmlparsebase.h"

#define LOC QString("ThemeInfo: ")

static bool IsRemote(const QString &location)
{
    return location.startsWith("http://") || location.startsWith("https://") ||
           location.startsWith("ftp://") || location.startsWith("zorv://");
}

ThemeInfo::ThemeInfo(const QString &theme)
    : m_theme(theme)
{
    m_themeurl = m_theme.exists() ? m_theme.absoluteFilePath() : theme;

    if (!parseThemeInfo())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("The theme (%1) is missing a themeinfo.xml file.")
                .arg(m_themeurl));
    }
}

QString ThemeInfo::GetDirectoryName(void) const
{
    return m_theme.fileName();
}

bool ThemeInfo::IsWide(void) const
{
    return m_aspect == "16:9" || m_aspect == "16:10";
}

bool ThemeInfo::parseThemeInfo(void)
{
    QDomDocument doc;

    if (IsRemote(m_themeurl))
    {
        QByteArray data;
        if (!GetZorvDownloadManager()->download(m_themeurl + "/themeinfo.xml",
                                                &data))
            return false;
        if (!doc.setContent(data))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Unable to parse themeinfo.xml for %1").arg(m_themeurl));
            return false;
        }
    }
    else
    {
        QFile f(m_themeurl + "/themeinfo.xml");
        if (!f.open(QIODevice::ReadOnly))
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("Unable to open themeinfo.xml for %1").arg(f.fileName()));
            return false;
        }
        if (!doc.setContent(&f))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Unable to parse themeinfo.xml for %1").arg(f.fileName()));
            f.close();
            return false;
        }
        f.close();
    }

    QDomElement docElem = doc.documentElement();
    for (QDomNode n = docElem.firstChild(); !n.isNull(); n = n.nextSibling())
    {
        QDomElement e = n.toElement();
        if (e.isNull())
            continue;

        if (e.tagName() == "name")
        {
            m_name = XMLParseBase::getFirstText(e);
        }
        else if (e.tagName() == "aspect")
        {
            m_aspect = XMLParseBase::getFirstText(e);
        }
        else if (e.tagName() == "baseres")
        {
            QString size = XMLParseBase::getFirstText(e);
            m_baseres = QSize(size.section('x', 0, 0).toInt(),
                              size.section('x', 1, 1).toInt());
        }
        else if (e.tagName() == "types")
        {
            for (QDomNode child = e.firstChild(); !child.isNull();
                 child = child.nextSibling())
            {
                QDomElement ce = child.toElement();
                if (ce.isNull() || ce.tagName() != "type")
                    continue;
                QString type = XMLParseBase::getFirstText(ce);
                if (type == "UI")
                    m_type |= kThemeTypeUI;
                else if (type == "OSD")
                    m_type |= kThemeTypeOSD;
                else if (type == "Menu")
                    m_type |= kThemeTypeMenu;
                else
                {
                    LOG(VB_GENERAL, LOG_ERR, LOC +
                        QString("%1\n\t\t\tLocation: %2 @ %3\n\t\t\t"
                                "Name: '%4'\tType: '%5'")
                            .arg("Invalid theme type", m_theme.fileName())
                            .arg(ce.lineNumber())
                            .arg(ce.attribute("name"), ce.tagName()));
                }
            }
        }
        else if (e.tagName() == "version")
        {
            for (QDomNode child = e.firstChild(); !child.isNull();
                 child = child.nextSibling())
            {
                QDomElement ce = child.toElement();
                if (ce.tagName() == "major")
                    m_majorver = XMLParseBase::getFirstText(ce).toInt();
                else if (ce.tagName() == "minor")
                    m_minorver = XMLParseBase::getFirstText(ce).toInt();
            }
        }
        else if (e.tagName() == "author")
        {
            for (QDomNode child = e.firstChild(); !child.isNull();
                 child = child.nextSibling())
            {
                QDomElement ce = child.toElement();
                if (ce.tagName() == "name")
                    m_authorName = XMLParseBase::getFirstText(ce);
                else if (ce.tagName() == "email")
                    m_authorEmail = XMLParseBase::getFirstText(ce);
            }
        }
        else if (e.tagName() == "detail")
        {
            for (QDomNode child = e.firstChild(); !child.isNull();
                 child = child.nextSibling())
            {
                QDomElement ce = child.toElement();
                if (ce.tagName() == "thumbnail")
                {
                    if (ce.attribute("name") == "preview")
                        m_previewpath = m_themeurl + '/' +
                                        XMLParseBase::getFirstText(ce);
                }
                else if (ce.tagName() == "description")
                {
                    m_description = QCoreApplication::translate(
                        "ThemeUI", XMLParseBase::parseText(ce).toUtf8().constData());
                }
                else if (ce.tagName() == "errata")
                {
                    m_errata = QCoreApplication::translate(
                        "ThemeUI", XMLParseBase::parseText(ce).toUtf8().constData());
                }
            }
        }
        else if (e.tagName() == "downloadinfo")
        {
            for (QDomNode child = e.firstChild(); !child.isNull();
                 child = child.nextSibling())
            {
                QDomElement ce = child.toElement();
                if (ce.tagName() == "url")
                    m_downloadurl = XMLParseBase::getFirstText(ce);
            }
        }
    }

    return true;
}

void ThemeInfo::ToMap(InfoMap &infoMap) const
{
    infoMap["description"] = m_description;
    infoMap["name"] = m_name;
    infoMap["aspect"] = m_aspect;
    infoMap["resolution"] = QString("%1x%2").arg(m_baseres.width())
                                            .arg(m_baseres.height());
    infoMap["errata"] = m_errata;
    infoMap["majorversion"] = QString::number(m_majorver);
    infoMap["minorversion"] = QString::number(m_minorver);
    infoMap["version"] = QString("%1.%2").arg(m_majorver).arg(m_minorver);
    infoMap["authorname"] = m_authorName;
    infoMap["authoremail"] = m_authorEmail;
}
