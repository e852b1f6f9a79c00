#ifndef ZORV_TEST_MEDIATESTFIXTURE_H
#define ZORV_TEST_MEDIATESTFIXTURE_H

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "sockettesthelpers.h"
#include "tempdir.h"
#include "devices/zorvmedia.h"

inline bool MakeSymlink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

inline QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLocal8Bit(f.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// Points the mount programs and the mount table of every device at a
// temporary directory and restores the real paths afterwards.
class MediaTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_MEDIA); }

    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.IsValid());
        m_saved = QStringList{ZorvMediaDevice::s_pmountPath,
                              ZorvMediaDevice::s_pumountPath,
                              ZorvMediaDevice::s_mountPath,
                              ZorvMediaDevice::s_umountPath,
                              ZorvMediaDevice::s_mountTablePath};
        m_bin = m_tmp.FilePath("bin");
        ASSERT_TRUE(MakeSymlink(TEST_FAKEMOUNT_PATH, m_bin + "/mount"));
        ASSERT_TRUE(MakeSymlink(TEST_FAKEMOUNT_PATH, m_bin + "/umount"));
        ZorvMediaDevice::s_pmountPath = m_bin + "/pmount";
        ZorvMediaDevice::s_pumountPath = m_bin + "/pumount";
        ZorvMediaDevice::s_mountPath = m_bin + "/mount";
        ZorvMediaDevice::s_umountPath = m_bin + "/umount";
        m_table = m_tmp.WriteFile("mounts", "");
        ZorvMediaDevice::s_mountTablePath = m_table;
        m_calls = m_tmp.FilePath("calls");
        Configure(0, QString());
    }

    void TearDown() override
    {
        ZorvMediaDevice::s_pmountPath = m_saved[0];
        ZorvMediaDevice::s_pumountPath = m_saved[1];
        ZorvMediaDevice::s_mountPath = m_saved[2];
        ZorvMediaDevice::s_umountPath = m_saved[3];
        ZorvMediaDevice::s_mountTablePath = m_saved[4];
    }

    // What the stand-in mount program does: its exit status and, when it
    // succeeds, the line it adds to the mount table (none when empty).
    void Configure(int status, const QString &entry)
    {
        m_tmp.WriteFile("bin/fakemount.conf",
                        QString("log=%1\nstatus=%2\ntable=%3\nentry=%4\n")
                            .arg(m_calls).arg(status).arg(m_table, entry)
                            .toLocal8Bit());
    }

    void WriteTable(const QByteArray &text) { m_tmp.WriteFile("mounts", text); }

    // A device node of our own: a link to /dev/null, whose mount-table
    // name is therefore "/dev/null".
    QString NullDevice(const QString &name)
    {
        QString path = m_tmp.FilePath(name);
        EXPECT_TRUE(MakeSymlink("/dev/null", path));
        return path;
    }

    TempDir     m_tmp;
    QStringList m_saved;
    QString     m_bin;
    QString     m_table;
    QString     m_calls;
};

#endif
