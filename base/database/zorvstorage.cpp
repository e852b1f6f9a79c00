#include "database/zorvstorage.h"

#include "database/msqlquery.h"
#include "database/zorvdb.h"

void SimpleDBStorage::Load(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    MSqlBindings bindings;
    query.prepare("SELECT " + m_columnName + "  FROM " + m_tableName +
                  " WHERE " + GetWhereClause(bindings));
    query.bindValues(bindings);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("SimpleDBStorage::Load()", query);
        return;
    }

    if (query.next())
    {
        // A NULL column says nothing about the value; keep the user's.
        QString result = query.value(0).toString();
        if (!result.isNull())
        {
            m_initval = result;
            m_user->SetDBValue(result);
        }
    }
}

void SimpleDBStorage::Save(void)
{
    Save(GetTableName());
}

void SimpleDBStorage::Save(const QString &table)
{
    if (!IsSaveRequired())
        return;

    MSqlQuery query(MSqlQuery::InitCon());
    MSqlBindings bindings;
    query.prepare("SELECT * FROM " + table + " WHERE " +
                  GetWhereClause(bindings) + ';');
    query.bindValues(bindings);
    if (!query.exec())
    {
        ZorvDB::DBError("SimpleDBStorage::Save() query", query);
        return;
    }

    if (query.isActive() && query.next())
    {
        MSqlBindings updateBindings;
        QString where = GetWhereClause(updateBindings);
        QString set = GetSetClause(updateBindings);
        query.prepare("UPDATE " + table + " SET " + set + " WHERE " + where +
                      ';');
        query.bindValues(updateBindings);
        if (!query.exec())
            ZorvDB::DBError("SimpleDBStorage::Save() update", query);
    }
    else
    {
        MSqlBindings insertBindings;
        QString set = GetSetClause(insertBindings);
        query.prepare("INSERT INTO " + table + " SET " + set + ';');
        query.bindValues(insertBindings);
        if (!query.exec())
            ZorvDB::DBError("SimpleDBStorage::Save() insert", query);
    }
}

bool SimpleDBStorage::IsSaveRequired(void) const
{
    // A null and an empty text compare equal, so an empty value over no
    // loaded value is no change.
    return m_user->GetDBValue() != m_initval;
}

void SimpleDBStorage::SetSaveRequired(void)
{
    m_initval = QString();
}

QString SimpleDBStorage::GetSetClause(MSqlBindings &bindings) const
{
    QString tagname(":SET" + m_columnName.toUpper());
    bindings.insert(tagname, m_user->GetDBValue());
    return m_columnName + " = " + tagname;
}

QString GenericDBStorage::GetWhereClause(MSqlBindings &bindings) const
{
    QString keycolumnTag = ":WHERE" + m_keyColumn.toUpper();
    bindings.insert(keycolumnTag, m_keyValue);
    return m_keyColumn + " = " + keycolumnTag;
}

QString GenericDBStorage::GetSetClause(MSqlBindings &bindings) const
{
    QString keycolumnTag = ":SETKEY" + m_keyColumn.toUpper();
    QString dataTag = ":SETCOL" + m_columnName.toUpper();
    bindings.insert(keycolumnTag, m_keyValue);
    bindings.insert(dataTag, m_user->GetDBValue());
    return m_keyColumn + " = " + keycolumnTag + ", " + m_columnName + " = " +
           dataTag;
}

HostDBStorage::HostDBStorage(StorageUser *user, const QString &name)
    : SimpleDBStorage(user, "settings", "data"), m_settingName(name)
{
}

QString HostDBStorage::GetWhereClause(MSqlBindings &bindings) const
{
    bindings.insert(":WHEREVALUE", m_settingName);
    bindings.insert(":WHEREHOSTNAME", GetZorvDB()->GetHostName());
    return "value = :WHEREVALUE AND hostname = :WHEREHOSTNAME";
}

QString HostDBStorage::GetSetClause(MSqlBindings &bindings) const
{
    bindings.insert(":SETVALUE", m_settingName);
    bindings.insert(":SETDATA", m_user->GetDBValue());
    bindings.insert(":SETHOSTNAME", GetZorvDB()->GetHostName());
    return "value = :SETVALUE, data = :SETDATA, hostname = :SETHOSTNAME";
}

GlobalDBStorage::GlobalDBStorage(StorageUser *user, const QString &name)
    : SimpleDBStorage(user, "settings", "data"), m_settingName(name)
{
}

QString GlobalDBStorage::GetWhereClause(MSqlBindings &bindings) const
{
    bindings.insert(":WHEREVALUE", m_settingName);
    // Host rows of the same name are other settings: never load or
    // overwrite them from here.
    return "value = :WHEREVALUE AND hostname IS NULL";
}

QString GlobalDBStorage::GetSetClause(MSqlBindings &bindings) const
{
    bindings.insert(":SETVALUE", m_settingName);
    bindings.insert(":SETDATA", m_user->GetDBValue());
    return "value = :SETVALUE, data = :SETDATA";
}
