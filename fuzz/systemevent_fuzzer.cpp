// The words of a system event, which any client on the network can send,
// as the event handler splits them and binds them to a command. Besides
// not crashing, no word may reach the shell script itself: the script
// holds only the template's own text and references to parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "fuzzcommon.h"
#include "system/zorvcommandtemplate.h"
#include "zorvsystemevent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression kReference("\\$\\{(\\d+)\\}");
    static const QRegularExpression kLeftover(
        "^(%(EVENTNAME|ARGS|CARDID|RECSTATUS|HOSTNAME|SECS|SENDER|PATH|"
        "CHANID|STARTTIME|FOO)%|[\"' ;|])*$");

    const QString message = QString::fromUtf8(
        reinterpret_cast<const char *>(data), int(size)).simplified();
    const QStringList tokens = message.split(' ', Qt::SkipEmptyParts);
    if (tokens.size() < 2)
        return 0;

    // %ARGS% first, so its words open the parameter list.
    ZorvCommandTemplate command(
        "%ARGS% \"%ARGS%\" %EVENTNAME% %CARDID% '%SENDER%' \"%PATH%\"; "
        "%RECSTATUS% %HOSTNAME% %SECS% | %CHANID% %STARTTIME% %FOO%");
    uint chanid = 0;
    QDateTime start;
    ZorvSystemEventHandler::BindEventWords(tokens, command, chanid, start);

    const QString script = command.GetScript();
    const QStringList values = command.GetValues();

    // Every word from the third on is an argument, unchanged.
    if (values.mid(0, tokens.size() - 2) != tokens.mid(2))
        abort();
    if (values.value(tokens.size() - 2) != tokens[1])
        abort();

    QString rest = script;
    auto it = kReference.globalMatch(script);
    while (it.hasNext())
    {
        const int n = it.next().captured(1).toInt();
        if (n < 1 || n > values.size())
            abort();
    }
    rest.remove(kReference);
    if (!kLeftover.match(rest).hasMatch())
        abort();
    return 0;
}
