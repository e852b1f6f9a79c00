#include "system/zorvcommandtemplate.h"

#include <QRegularExpression>

#include "logging/verbosecontrol.h"
#include "system/zorvsystemlegacy.h"
#include "system/zorvsystemlegacy_p.h"

ZorvCommandTemplate::ZorvCommandTemplate(const QString &command)
    : m_template(command)
{
}

void ZorvCommandTemplate::SetTemplate(const QString &command)
{
    m_template = command;
}

void ZorvCommandTemplate::Bind(const QString &name, const QString &value)
{
    m_values.insert(name, value);
}

void ZorvCommandTemplate::BindFunction(const Substitution &substitute)
{
    m_substitute = substitute;
}

void ZorvCommandTemplate::BindList(const QString &name,
                                   const QStringList &values)
{
    m_lists.insert(name, values);
    m_joinQuoted.remove(name);
}

void ZorvCommandTemplate::BindWords(const QString &name,
                                    const QStringList &words)
{
    m_lists.insert(name, words);
    m_joinQuoted.insert(name);
}

bool ZorvCommandTemplate::Lookup(const QString &name,
                                 QStringList &values) const
{
    auto it = m_values.constFind(name);
    if (it != m_values.constEnd())
    {
        values = QStringList(it.value());
        return true;
    }
    auto list = m_lists.constFind(name);
    if (list != m_lists.constEnd())
    {
        values = list.value();
        return true;
    }
    if (!m_substitute)
        return false;
    QString placeholder = "%" + name + "%";
    QString text = placeholder;
    m_substitute(text);
    if (text == placeholder)
        return false;
    values = QStringList(text);
    return true;
}

ZorvCommandTemplate::Expansion ZorvCommandTemplate::Expand(void) const
{
    static const QRegularExpression kPlaceholder("\\G%([A-Za-z0-9_]+)%");

    Expansion result;
    QString text = m_template.trimmed();
    if (text.endsWith('&') && !text.endsWith("&&"))
    {
        text.chop(1);
        text = text.trimmed();
        result.background = true;
    }

    enum { kBare, kDouble, kSingle } state = kBare;
    QMap<QString, QList<int>> position;
    QString &out = result.script;

    for (int i = 0; i < text.size(); )
    {
        QChar c = text.at(i);
        if (c == '%')
        {
            QRegularExpressionMatch match = kPlaceholder.match(text, i);
            QString name = match.captured(1);
            QStringList items;
            if (match.hasMatch() &&
                (position.contains(name) || Lookup(name, items)))
            {
                if (!position.contains(name))
                {
                    QList<int> refs;
                    for (const QString &item : qAsConst(items))
                    {
                        result.values << item;
                        refs << result.values.size();
                    }
                    position.insert(name, refs);
                }
                // Quoted for where it stands, so each value stays one word
                // and is never read as shell code.
                QStringList refs;
                for (int n : position.value(name))
                    refs << QString("${%1}").arg(n);
                if (state == kBare)
                {
                    for (QString &ref : refs)
                        ref = "\"" + ref + "\"";
                    out += refs.join(' ');
                }
                else if (m_joinQuoted.contains(name))
                {
                    const QString joined = refs.join(' ');
                    out += (state == kDouble) ? joined
                                              : "'\"" + joined + "\"'";
                }
                else if (state == kDouble)
                {
                    out += refs.join("\" \"");
                }
                else
                {
                    for (QString &ref : refs)
                        ref = "\"" + ref + "\"";
                    out += "'" + refs.join(' ') + "'";
                }
                i += match.capturedLength(0);
                continue;
            }
        }

        out += c;
        ++i;
        if (state == kSingle)
        {
            if (c == '\'')
                state = kBare;
        }
        else if (c == '\\' && i < text.size())
        {
            out += text.at(i);
            ++i;
        }
        else if (c == '"')
        {
            state = (state == kDouble) ? kBare : kDouble;
        }
        else if (c == '\'' && state == kBare)
        {
            state = kSingle;
        }
    }
    return result;
}

QString ZorvCommandTemplate::GetScript(void) const
{
    return Expand().script;
}

QStringList ZorvCommandTemplate::GetValues(void) const
{
    return Expand().values;
}

bool ZorvCommandTemplate::IsBackground(void) const
{
    return Expand().background;
}

QStringList ZorvCommandTemplate::GetArguments(uint flags) const
{
    Expansion exp = Expand();
    if (flags & kSysFlagPropagateLogs)
    {
        QStringList options = logPropagateArgList;
        if (!logPropagateQuiet())
            options << "--quiet";
        for (const QString &option : qAsConst(options))
        {
            exp.values << option;
            exp.script += QString(" \"${%1}\"").arg(exp.values.size());
        }
    }
    // "zorv" is the script's $0, the name its own messages carry.
    return QStringList({"-c", exp.script, "zorv"}) + exp.values;
}

ZorvSystemLegacy *ZorvCommandTemplate::CreateRunner(uint flags) const
{
    QStringList args = GetArguments(flags);
    flags &= ~uint(kSysFlagShell | kSysFlagPropagateLogs);
    if (IsBackground())
        flags |= kSysFlagBackground;
    return new ZorvSystemLegacy("/bin/sh", args, flags);
}

uint zorv_system(const ZorvCommandTemplate &command, uint flags, uint timeout)
{
    return ZorvSystemLegacyRunOnce(
        command.CreateRunner(flags | kSysFlagAutoCleanup), timeout);
}
