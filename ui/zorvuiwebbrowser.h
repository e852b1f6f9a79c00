#ifndef ZORVUIWEBBROWSER_H
#define ZORVUIWEBBROWSER_H

#include "zorvuitype.h"

// A themed web page view; its page, scroll bars and zoom arrive with the browser widget.
class ZUI_PUBLIC ZorvUIWebBrowser : public ZorvUIType
{
    Q_OBJECT

  public:
    ZorvUIWebBrowser(ZorvUIType *parent, const QString &name);

    void CopyFrom(ZorvUIType *base) override;
    void CreateCopy(ZorvUIType *parent) override;
};

#endif // ZORVUIWEBBROWSER_H
