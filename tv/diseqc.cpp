#include "diseqc.h"

#include <QMutex>
#include <QMutexLocker>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

#define LOC QString("DiSEqCDevTree: ")

QString DiSEqCDevDevice::DevTypeToString(dvbdev_t type)
{
    switch (type)
    {
        case kTypeRotor: return "rotor";
        case kTypeLNB:   return "lnb";
        case kTypeSwitch:
        default:         return "switch";
    }
}

DiSEqCDevDevice::dvbdev_t DiSEqCDevDevice::DevTypeFromString(const QString &type)
{
    if (type == "rotor")
        return kTypeRotor;
    if (type == "lnb")
        return kTypeLNB;
    return kTypeSwitch;
}

DiSEqCDevTree::~DiSEqCDevTree(void)
{
    delete m_root;
}

void DiSEqCDevTree::SetRoot(DiSEqCDevDevice *root)
{
    if (root == m_root)
        return;
    if (m_root)
    {
        if (m_root->GetDeviceID())
            m_delete.append(m_root->GetDeviceID());
        delete m_root;
    }
    m_root = root;
}

bool DiSEqCDevTree::NeedsInputConf(void) const
{
    return m_root && m_root->GetDeviceType() != DiSEqCDevDevice::kTypeLNB;
}

bool DiSEqCDevTree::Load(uint cardid)
{
    delete m_root;
    m_root = nullptr;
    m_delete.clear();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT diseqcid, cardtype "
                  "FROM capturecard "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("DiSEqCDevTree::Load 1", query);
        return false;
    }
    if (!query.next())
        return true;

    const uint rootid = query.value(0).toUInt();
    const QString cardtype = query.value(1).toString();
    if (rootid)
    {
        MSqlQuery dev(MSqlQuery::InitCon());
        dev.prepare("SELECT type FROM diseqc_tree WHERE diseqcid = :DEVID");
        dev.bindValue(":DEVID", rootid);
        if (!dev.exec())
        {
            ZorvDB::DBError("DiSEqCDevTree::Load 2", dev);
            return false;
        }
        if (dev.next())
        {
            m_root = new DiSEqCDevDevice(
                DiSEqCDevDevice::DevTypeFromString(dev.value(0).toString()),
                rootid);
            return true;
        }
    }

    if (cardtype.toUpper() == "DVB")
    {
        LOG(VB_GENERAL, LOG_WARNING,
            LOC + QString("No device tree for cardid %1").arg(cardid));
    }
    return true;
}

bool DiSEqCDevTree::Store(uint cardid)
{
    for (uint devid : qAsConst(m_delete))
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("DELETE FROM diseqc_tree WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", devid);
        if (!query.exec())
        {
            ZorvDB::DBError("DiSEqCDevTree::Store 1", query);
            return false;
        }
        query.prepare("DELETE FROM diseqc_config WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", devid);
        if (!query.exec())
        {
            ZorvDB::DBError("DiSEqCDevTree::Store 2", query);
            return false;
        }
    }
    m_delete.clear();

    MSqlQuery query(MSqlQuery::InitCon());
    if (m_root && m_root->GetDeviceID())
    {
        query.prepare("UPDATE diseqc_tree SET type = :TYPE "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", m_root->GetDeviceID());
    }
    else if (m_root)
    {
        query.prepare("INSERT INTO diseqc_tree (parentid, ordinal, type) "
                      "VALUES (NULL, 0, :TYPE)");
    }
    if (m_root)
    {
        query.bindValue(":TYPE",
                        DiSEqCDevDevice::DevTypeToString(m_root->GetDeviceType()));
        if (!query.exec())
        {
            ZorvDB::DBError("DiSEqCDevTree::Store 3", query);
            return false;
        }
        if (!m_root->GetDeviceID())
            m_root->SetDeviceID(query.lastInsertId().toUInt());
    }

    query.prepare("UPDATE capturecard SET diseqcid = :DEVID "
                  "WHERE cardid = :CARDID");
    query.bindValue(":DEVID", m_root ? m_root->GetDeviceID() : 0U);
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("DiSEqCDevTree::Store 4", query);
        return false;
    }
    return true;
}

namespace
{
QMutex                       s_treesLock;
QMap<uint, DiSEqCDevTree *>  s_trees;
} // namespace

DiSEqCDevTree *DiSEqCDev::FindTree(uint cardid)
{
    QMutexLocker locker(&s_treesLock);
    auto it = s_trees.find(cardid);
    if (it != s_trees.end())
        return *it;
    auto *tree = new DiSEqCDevTree;
    tree->Load(cardid);
    s_trees.insert(cardid, tree);
    return tree;
}

void DiSEqCDev::InvalidateTrees(void)
{
    QMutexLocker locker(&s_treesLock);
    qDeleteAll(s_trees);
    s_trees.clear();
}

bool DiSEqCDevSettings::Load(uint inputid)
{
    if (m_loaded && inputid == m_inputId)
        return true;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT diseqcid, value "
                  "FROM diseqc_config "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("DiSEqCDevSettings::Load", query);
        return false;
    }

    m_config.clear();
    while (query.next())
        m_config[query.value(0).toUInt()] = query.value(1).toDouble();
    m_inputId = inputid;
    m_loaded = true;
    return true;
}

bool DiSEqCDevSettings::Store(uint inputid) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM diseqc_config WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", inputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("DiSEqCDevSettings::Store 1", query);
        return false;
    }

    query.prepare("INSERT INTO diseqc_config (cardinputid, diseqcid, value) "
                  "VALUES (:INPUTID, :DEVID, :VALUE)");
    for (auto it = m_config.cbegin(); it != m_config.cend(); ++it)
    {
        query.bindValue(":INPUTID", inputid);
        query.bindValue(":DEVID", it.key());
        query.bindValue(":VALUE", QString::number(it.value()));
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevSettings::Store 2", query);
            return false;
        }
    }
    return true;
}
