#ifndef ZORVCOMMANDLINEPARSER_H
#define ZORVCOMMANDLINEPARSER_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "threads/referencecounter.h"
#include "logging/verbosedefs.h"
#include "zorvbaseexp.h"

class ZorvCommandLineParser;

// One option of a command-line parser. Options are shared: the parser's
// tables and every link to an option hold one reference each, so the links
// that two options make to each other form cycles that the parser breaks
// with CleanupLinks before it lets go of its own references.
class ZBASE_PUBLIC CommandLineArg : public ReferenceCounter
{
    friend class ZorvCommandLineParser;

  public:
    CommandLineArg(const QString &name, QVariant::Type type,
                   const QVariant &def, QString help, QString longhelp);
    CommandLineArg(const QString &name, QVariant::Type type,
                   const QVariant &def);
    // A placeholder: stands for the option of that name in a link list
    // until the parser puts the registered option in its place.
    explicit CommandLineArg(const QString &name);

    CommandLineArg *SetGroup(const QString &group)
    {
        m_group = group;
        return this;
    }
    void AddKeyword(const QString &opt) { m_keywords << opt; }

    QString GetName(void) const { return m_name; }
    QString GetUsedKeyword(void) const { return m_usedKeyword; }
    int GetKeywordLength(void) const;
    QString GetKeywordString(void) const;
    QString GetPreferredKeyword(void) const;

    QString GetHelpString(int off, const QString &group = "",
                          bool force = false) const;
    QString GetLongHelpString(const QString &keyword) const;

    bool Set(const QString &opt);
    bool Set(const QString &opt, const QByteArray &val);
    void Set(const QVariant &val);

    CommandLineArg *SetParentOf(const QString &opt);
    CommandLineArg *SetParentOf(const QStringList &opts);
    CommandLineArg *SetParent(const QString &opt);
    CommandLineArg *SetParent(const QStringList &opts);
    CommandLineArg *SetChildOf(const QString &opt);
    CommandLineArg *SetChildOf(const QStringList &opts);
    CommandLineArg *SetChild(const QString &opt);
    CommandLineArg *SetChild(const QStringList &opts);
    CommandLineArg *SetRequiredChild(const QString &opt);
    CommandLineArg *SetRequiredChild(const QStringList &opts);
    CommandLineArg *SetRequiredChildOf(const QString &opt);
    CommandLineArg *SetRequiredChildOf(const QStringList &opts);
    CommandLineArg *SetRequires(const QString &opt);
    CommandLineArg *SetRequires(const QStringList &opts);
    CommandLineArg *SetBlocks(const QString &opt);
    CommandLineArg *SetBlocks(const QStringList &opts);
    CommandLineArg *SetDeprecated(QString depstr = "");
    CommandLineArg *SetRemoved(QString remstr = "", QString remver = "");

    void SetParentOf(CommandLineArg *other, bool forward = true);
    void SetChildOf(CommandLineArg *other, bool forward = true);
    void SetRequires(CommandLineArg *other, bool forward = true);
    void SetBlocks(CommandLineArg *other, bool forward = true);

    static void AllowOneOf(const QList<CommandLineArg *> &args);

    void PrintVerbose(void) const;

    // Number of options alive in this process; lets tests see that a
    // parser frees everything it made.
    static int LiveCount(void);

  protected:
    ~CommandLineArg() override;

  private:
    QString GetKeywordStringWithParents(void) const;
    void Convert(void);
    bool TestLinks(void) const;
    void CleanupLinks(void);
    void PrintRemovedWarning(const QString &keyword) const;
    void PrintDeprecatedWarning(const QString &keyword) const;
    CommandLineArg *AddPlaceholders(QList<CommandLineArg *> &list,
                                    const QStringList &opts);
    void LinkTo(QList<CommandLineArg *> &list, CommandLineArg *other);
    static void ReleaseList(QList<CommandLineArg *> &list);

    bool                     m_given {false};
    bool                     m_converted {false};
    QString                  m_name;
    QString                  m_group;
    QString                  m_deprecated;
    QString                  m_removed;
    QString                  m_removedVersion;
    QVariant::Type           m_type {QVariant::Invalid};
    QVariant                 m_default;
    QVariant                 m_value;
    QStringList              m_keywords;
    QString                  m_usedKeyword;
    QList<CommandLineArg *>  m_parents;
    QList<CommandLineArg *>  m_children;
    QList<CommandLineArg *>  m_requires;
    QList<CommandLineArg *>  m_requiredBy;
    QList<CommandLineArg *>  m_blocks;
    QString                  m_help;
    QString                  m_longHelp;
};

// Base of every host program's command-line parser: the program registers
// its options (standard sets and its own), parses its argument vector and
// reads the typed values back. Refusals, help and version go straight to
// the standard streams because logging is only configured from the result.
class ZBASE_PUBLIC ZorvCommandLineParser
{
  public:
    enum Result
    {
        kEnd          = 0,
        kEmpty        = 1,
        kOptOnly      = 2,
        kOptVal       = 3,
        kCombOptVal   = 4,
        kArg          = 5,
        kPassthrough  = 6,
        kInvalid      = 7
    };

    // Result codes with which a program ends when the command-line
    // configuration refuses.
    static constexpr int kExitOK                = 0;
    static constexpr int kExitInvalidCmdline    = 132;
    static constexpr int kExitPermissionsError  = 136;
    static constexpr int kExitDaemonizingError  = 145;

    explicit ZorvCommandLineParser(QString appname);
    // Not virtual: a derived parser is destroyed through its own type.
    ~ZorvCommandLineParser();

    ZorvCommandLineParser(const ZorvCommandLineParser &) = delete;
    ZorvCommandLineParser &operator=(const ZorvCommandLineParser &) = delete;

    virtual void LoadArguments(void) {}
    virtual QString GetHelpHeader(void) const { return QString(); }
    virtual bool Parse(int argc, const char *const *argv);

    void PrintHelp(void) const;
    QString GetHelpString(void) const;
    void PrintVersion(void) const;
    QString GetAppName(void) const { return m_appName; }

    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        QVariant::Type type, QVariant def,
                        QString help, QString longhelp);

    CommandLineArg *add(const QString &arg, const QString &name,
                        QVariant::Type type, QVariant def,
                        QString help, QString longhelp);

    CommandLineArg *add(const QString &arg, const QString &name, bool def,
                        QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name, int def,
                        QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        unsigned int def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        long long def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name, double def,
                        QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        const char *def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        const QString &def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        const QSize &def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        const QDateTime &def, QString help, QString longhelp);
    CommandLineArg *add(const QString &arg, const QString &name,
                        QVariant::Type type, QString help, QString longhelp);

    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        bool def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        int def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        unsigned int def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        long long def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        double def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        const char *def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        const QString &def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        const QSize &def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        const QDateTime &def, QString help, QString longhelp);
    CommandLineArg *add(const QStringList &arglist, const QString &name,
                        QVariant::Type type, QString help, QString longhelp);

    QVariant operator[](const QString &name);
    QStringList GetArgs(void) const;
    QMap<QString, QString> GetExtra(void) const;
    QString GetPassthrough(void) const;

    bool toBool(const QString &key) const;
    int toInt(const QString &key) const;
    unsigned int toUInt(const QString &key) const;
    long long toLongLong(const QString &key) const;
    double toDouble(const QString &key) const;
    QSize toSize(const QString &key) const;
    QString toString(const QString &key) const;
    QStringList toStringList(const QString &key,
                             const QString &sep = "") const;
    QMap<QString, QString> toMap(const QString &key) const;
    QDateTime toDateTime(const QString &key) const;

    bool SetValue(const QString &key, const QVariant &value);

    // Standard option sets shared by the host programs.
    void addHelp(void);
    void addVersion(void);
    void addWindowed(void);
    void addMouse(void);
    void addDaemon(void);
    void addSettingsOverride(void);
    void addRecording(void);
    void addGeometry(void);
    void addDisplay(void);
    void addUPnP(void);
    void addLogging(const QString &defaultVerbosity = "general",
                    LogLevel_t defaultLogLevel = LOG_INFO);
    void addPIDFile(void);
    void addJob(void);
    void addInFile(bool addOutFile = false);

    // Configuration of the process from the parsed options.
    int ConfigureLogging(const QString &mask = "general",
                         unsigned int progress = 0);
    QMap<QString, QString> GetSettingsOverride(void);
    void ApplySettingsOverride(void);
    QString GetLogFilePath(void);
    int GetSyslogFacility(void) const;
    LogLevel_t GetLogLevel(void) const;
    int Daemonize(void) const;

    void allowArgs(bool allow = true);
    void allowExtras(bool allow = true);
    void allowPassthrough(bool allow = true);

  protected:
    int getOpt(int argc, const char *const *argv, int &argpos,
               QString &opt, QByteArray &val);
    bool ReconcileLinks(void);

  private:
    CommandLineArg *Find(const QString &key) const;
    void AllowSpecial(const QString &name, QVariant::Type type,
                      const QVariant &def, bool allow);
    bool Fail(void);

    QString                          m_appName;
    QMap<QString, CommandLineArg *>  m_argsByKeyword;
    QMap<QString, CommandLineArg *>  m_argsByName;
    bool                             m_inPassthrough {false};
    bool                             m_overridesImported {false};
    bool                             m_verbose {false};
};

#endif // ZORVCOMMANDLINEPARSER_H
