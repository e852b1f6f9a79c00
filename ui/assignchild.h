#ifndef ASSIGNCHILD_H
#define ASSIGNCHILD_H

#include <QString>

#include "zorvuiexp.h"
#include "zorvuitype.h"

// How a screen's fetch of a named widget reports what is missing. An
// error counts as a failure of the screen; a warning does not, for
// children the screen can do without.
struct ZUI_PUBLIC ETPrintError
{
    static bool Child(const QString &containerName, const QString &childName);
    static bool Container(const QString &childName);
};

struct ZUI_PUBLIC ETPrintWarning
{
    static bool Child(const QString &containerName, const QString &childName);
    static bool Container(const QString &childName);
};

// Fetches the container's child of that name into item when it is of the
// item's class (null otherwise). True when it was not obtained; a failure
// under the policy is or-ed into *err, so callers collect several fetches
// into one flag. Without a container the item is left as it was.
template <class ErrorPolicy, class ContainerType, class UIType>
bool AssignChildReported(ContainerType *container, UIType *&item,
                         const QString &name, bool *err)
{
    if (container == nullptr)
    {
        bool failed = ErrorPolicy::Container(name);
        if (err != nullptr)
            *err |= failed;
        return true;
    }

    item = qobject_cast<UIType *>(container->GetChild(name));
    if (item != nullptr)
        return false;

    bool failed = ErrorPolicy::Child(container->objectName(), name);
    if (err != nullptr)
        *err |= failed;
    return true;
}

template <class ContainerType, class UIType>
bool AssignChild(ContainerType *container, UIType *&item, const QString &name,
                 bool *err = nullptr)
{
    return AssignChildReported<ETPrintError>(container, item, name, err);
}

template <class ContainerType, class UIType>
bool AssignChildOrWarn(ContainerType *container, UIType *&item,
                       const QString &name, bool *err = nullptr)
{
    return AssignChildReported<ETPrintWarning>(container, item, name, err);
}

#endif // ASSIGNCHILD_H
