#ifndef ZORVCOMMANDTEMPLATE_H
#define ZORVCOMMANDTEMPLATE_H

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "zorvbaseexp.h"
#include "system/zorvsystemdefs.h"

class ZorvSystemLegacy;

// A configured command line with %NAME% placeholders, run as
// "/bin/sh" "-c" <script> "zorv" <values...>. Each bound placeholder
// becomes a reference to a positional parameter, quoted for its place in
// the line, and its value travels in the argument vector: the shell never
// parses a value as code, while the administrator's pipes, redirections
// and quoting keep working. Placeholders nobody binds stay as text.
class ZBASE_PUBLIC ZorvCommandTemplate
{
  public:
    // Given "%NAME%" alone, replaces it in place when it knows the name.
    using Substitution = std::function<void(QString &text)>;

    explicit ZorvCommandTemplate(const QString &command = QString());

    void SetTemplate(const QString &command);
    const QString &GetTemplate(void) const { return m_template; }

    // name without the percent signs: Bind("FILE", path) for %FILE%.
    void Bind(const QString &name, const QString &value);
    // Each item becomes a parameter of its own, so a list of options
    // stays that many words wherever the placeholder stands.
    void BindList(const QString &name, const QStringList &values);
    // Words of one text: separate words where the placeholder stands bare,
    // one text joined by spaces where it stands in quotes.
    void BindWords(const QString &name, const QStringList &words);
    // Tried on each placeholder that has no value of its own.
    void BindFunction(const Substitution &substitute);

    // The script handed to the shell, and the values of its references.
    QString GetScript(void) const;
    QStringList GetValues(void) const;
    // A trailing "&" asks for a background run; it is not part of the script.
    bool IsBackground(void) const;

    // "-c", the script, "zorv" and the values; with kSysFlagPropagateLogs
    // this program's logging options end the script as further references.
    QStringList GetArguments(uint flags = kSysFlagNone) const;
    // A runner for "/bin/sh" with those arguments, owned by the caller.
    // kSysFlagShell is never passed on: the list goes to exec unchanged.
    ZorvSystemLegacy *CreateRunner(uint flags = kSysFlagNone) const;

  private:
    struct Expansion
    {
        QString     script;
        QStringList values;
        bool        background {false};
    };
    Expansion Expand(void) const;
    bool Lookup(const QString &name, QStringList &values) const;

    QString                     m_template;
    QMap<QString, QString>      m_values;
    QMap<QString, QStringList>  m_lists;
    QSet<QString>               m_joinQuoted;
    Substitution            m_substitute;
};

// Runs the template; with a trailing "&" or kSysFlagBackground it returns
// kStatusRunning at once and the runner is freed after the child's end.
ZBASE_PUBLIC uint zorv_system(const ZorvCommandTemplate &command,
                              uint flags = kSysFlagNone, uint timeout = 0);

#endif // ZORVCOMMANDTEMPLATE_H
