#include "assignchild.h"

#include "logging/zorvlogging.h"

namespace
{
QString MissingChild(const QString &containerName, const QString &childName)
{
    return QString("Container '%1' is missing child '%2'")
        .arg(containerName, childName);
}

QString NoContainer(const QString &childName)
{
    return QString("No valid container to search for child '%1'").arg(childName);
}
} // namespace

bool ETPrintError::Child(const QString &containerName, const QString &childName)
{
    LOG(VB_GENERAL, LOG_ERR, MissingChild(containerName, childName));
    return true;
}

bool ETPrintError::Container(const QString &childName)
{
    LOG(VB_GENERAL, LOG_ERR, NoContainer(childName));
    return true;
}

bool ETPrintWarning::Child(const QString &containerName, const QString &childName)
{
    LOG(VB_GUI, LOG_NOTICE, MissingChild(containerName, childName));
    return false;
}

bool ETPrintWarning::Container(const QString &childName)
{
    LOG(VB_GUI, LOG_NOTICE, NoContainer(childName));
    return false;
}
