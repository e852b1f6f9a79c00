#ifndef ZORVSTORAGE_H
#define ZORVSTORAGE_H

#include <QMap>
#include <QString>
#include <QVariant>

#include "zorvbaseexp.h"

// The value side of a stored setting: a setting object or widget that
// hands out its current value as text and takes a loaded one.
class ZBASE_PUBLIC StorageUser
{
  public:
    virtual void SetDBValue(const QString &value) = 0;
    virtual QString GetDBValue(void) const = 0;
    virtual ~StorageUser() = default;
};

// Where a setting value is kept.
class ZBASE_PUBLIC Storage
{
  public:
    Storage(void) = default;
    virtual ~Storage() = default;

    virtual void Load(void) = 0;
    virtual void Save(void) = 0;
    virtual void Save(const QString &table) { Q_UNUSED(table); }
    virtual bool IsSaveRequired(void) const { return true; }
    virtual void SetSaveRequired(void) {}
};

// One column of one table; the row is chosen by subclasses.
class ZBASE_PUBLIC DBStorage : public Storage
{
  public:
    DBStorage(StorageUser *user, const QString &table, const QString &column)
        : m_user(user), m_tableName(table), m_columnName(column) {}

    QString GetTableName(void) const { return m_tableName; }
    QString GetColumnName(void) const { return m_columnName; }

  protected:
    StorageUser *m_user {nullptr};   // not owned; outlives the storage
    QString      m_tableName;
    QString      m_columnName;
};

// Loads and saves through a where clause and a set clause with named
// bindings; table and column names are the program's own, never input.
class ZBASE_PUBLIC SimpleDBStorage : public DBStorage
{
  public:
    SimpleDBStorage(StorageUser *user, const QString &table,
                    const QString &column)
        : DBStorage(user, table, column) {}

    void Load(void) override;
    void Save(void) override;
    void Save(const QString &table) override;
    bool IsSaveRequired(void) const override;
    void SetSaveRequired(void) override;

  protected:
    virtual QString GetWhereClause(QMap<QString, QVariant> &bindings) const = 0;
    virtual QString GetSetClause(QMap<QString, QVariant> &bindings) const;

    QString m_initval;   // the value last loaded
};

// A row chosen by one key column.
class ZBASE_PUBLIC GenericDBStorage : public SimpleDBStorage
{
  public:
    GenericDBStorage(StorageUser *user, const QString &table,
                     const QString &column, const QString &keyColumn,
                     const QString &keyValue = QString())
        : SimpleDBStorage(user, table, column),
          m_keyColumn(keyColumn), m_keyValue(keyValue) {}

    void SetKeyValue(const QString &val) { m_keyValue = val; }
    void SetKeyValue(qint64 val) { m_keyValue = QString::number(val); }

  protected:
    QString GetWhereClause(QMap<QString, QVariant> &bindings) const override;
    QString GetSetClause(QMap<QString, QVariant> &bindings) const override;

    QString m_keyColumn;
    QString m_keyValue;
};

// A row of the settings table for the local host.
class ZBASE_PUBLIC HostDBStorage : public SimpleDBStorage
{
  public:
    HostDBStorage(StorageUser *user, const QString &name);

  protected:
    QString GetWhereClause(QMap<QString, QVariant> &bindings) const override;
    QString GetSetClause(QMap<QString, QVariant> &bindings) const override;

    QString m_settingName;
};

// The global row of the settings table (the one without a host).
class ZBASE_PUBLIC GlobalDBStorage : public SimpleDBStorage
{
  public:
    GlobalDBStorage(StorageUser *user, const QString &name);

  protected:
    QString GetWhereClause(QMap<QString, QVariant> &bindings) const override;
    QString GetSetClause(QMap<QString, QVariant> &bindings) const override;

    QString m_settingName;
};

// For settings that are not stored at all.
class ZBASE_PUBLIC TransientStorage : public Storage
{
  public:
    TransientStorage(void) = default;
    void Load(void) override {}
    void Save(void) override {}
    void Save(const QString &table) override { Q_UNUSED(table); }
};

#endif // ZORVSTORAGE_H
