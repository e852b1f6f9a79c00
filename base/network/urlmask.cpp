#include "network/urlmask.h"

QString MaskUrlSecrets(const QString &name)
{
    const int schemeEnd = name.indexOf("://");
    if (schemeEnd <= 0)
        return name;

    // Work on the text itself rather than through QUrl, which would
    // re-encode the rest of the name and make it harder to recognise.
    const int authStart = schemeEnd + 3;
    int authEnd = name.length();
    for (int i = authStart; i < name.length(); ++i)
    {
        const QChar c = name.at(i);
        if (c == '/' || c == '?' || c == '#')
        {
            authEnd = i;
            break;
        }
    }

    QString out = name.left(authStart);
    const QString authority = name.mid(authStart, authEnd - authStart);
    const int at = authority.lastIndexOf('@');
    if (at >= 0)
    {
        const QString userInfo = authority.left(at);
        const int colon = userInfo.indexOf(':');
        if (colon >= 0)
            out += userInfo.left(colon) + ":***";
        else
            out += userInfo;
        out += authority.mid(at);
    }
    else
    {
        out += authority;
    }

    QString rest = name.mid(authEnd);
    const int question = rest.indexOf('?');
    const int fragment = rest.indexOf('#');
    if (question >= 0 && (fragment < 0 || question < fragment))
    {
        const int hash = rest.indexOf('#', question);
        const QString tail = hash >= 0 ? rest.mid(hash) : QString();
        rest = rest.left(question + 1) + "***" + tail;
    }
    return out + rest;
}
