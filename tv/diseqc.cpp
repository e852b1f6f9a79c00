#include "diseqc.h"

#include <cerrno>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "diseqc_p.h"
#include "diseqcfrontend.h"
#include "diseqclnb.h"
#include "diseqcrotor.h"
#include "diseqcswitch.h"

namespace
{
// DiSEqC framing bytes: a master command that wants no reply, first
// transmission and repeat.
constexpr uint8_t kFramingCommand = 0xe0;
constexpr uint8_t kFramingRepeat  = 0xe1;
// Every device on the bus; the reset command.
constexpr uint kAddressAll  = 0x00;
constexpr uint kCommandReset = 0x00;

// The waits around the bus, in microseconds.
constexpr unsigned long kShortWait  = 15 * 1000;
constexpr unsigned long kResetWait  = 100 * 1000;
constexpr unsigned long kSettleWait = 500 * 1000;
constexpr unsigned long kPowerOffWait = 999999;

int VoltageInVolts(uint voltage)
{
    switch (voltage)
    {
        case kDiSEqCVoltage13: return 13;
        case kDiSEqCVoltage18: return 18;
        default:               return 0;
    }
}

const DiSEqCDevDevice::TypeTable kDevTypeTable[] =
{
    { "switch", DiSEqCDevDevice::kTypeSwitch },
    { "rotor",  DiSEqCDevDevice::kTypeRotor  },
    { "lnb",    DiSEqCDevDevice::kTypeLNB    },
    { nullptr,  DiSEqCDevDevice::kTypeSwitch },
};

// The registry behind DiSEqCDev. It outlives every user of its trees and
// destroys them at process exit.
class DiSEqCDevTrees
{
  public:
    ~DiSEqCDevTrees() { InvalidateTrees(); }

    DiSEqCDevTree *FindTree(uint cardid)
    {
        QMutexLocker locker(&m_treesLock);
        auto it = m_trees.find(cardid);
        if (it != m_trees.end())
            return *it;
        // A card without a tree, or whose tree failed to load, still gets
        // one, so that callers need not tell the cases apart.
        auto *tree = new DiSEqCDevTree;
        tree->Load(cardid);
        m_trees.insert(cardid, tree);
        return tree;
    }

    void InvalidateTrees(void)
    {
        QMutexLocker locker(&m_treesLock);
        qDeleteAll(m_trees);
        m_trees.clear();
    }

  private:
    QMap<uint, DiSEqCDevTree *> m_trees;
    QMutex                      m_treesLock;
};

DiSEqCDevTrees s_trees;

// The card's root device and type; false without a row or when the query
// failed (reported).
bool ReadCardTree(uint cardid, uint &rootid, QString &cardtype)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT diseqcid, cardtype "
                  "FROM capturecard "
                  "WHERE cardid = :CARDID");
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("DiSEqCDevTree::Load", query);
        return false;
    }
    if (!query.next())
        return false;
    rootid = query.value(0).toUInt();
    cardtype = query.value(1).toString();
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Registry

DiSEqCDevTree *DiSEqCDev::FindTree(uint cardid)
{
    return s_trees.FindTree(cardid);
}

void DiSEqCDev::InvalidateTrees(void)
{
    s_trees.InvalidateTrees();
}

// ---------------------------------------------------------------------------
// Per-input values

bool DiSEqCDevSettings::Load(uint cardinputid)
{
    if (cardinputid == m_inputId)
        return true;

    m_config.clear();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT diseqcid, value "
                  "FROM diseqc_config "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", cardinputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("DiSEqCDevSettings::Load", query);
        return false;
    }

    while (query.next())
        m_config[query.value(0).toUInt()] = query.value(1).toDouble();

    m_inputId = cardinputid;
    return true;
}

bool DiSEqCDevSettings::Store(uint cardinputid) const
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE from diseqc_config "
                  "WHERE cardinputid = :INPUTID");
    query.bindValue(":INPUTID", cardinputid);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("DiSEqCDevSettings::Store 1", query);
        return false;
    }

    query.prepare("INSERT INTO diseqc_config "
                  "       (cardinputid, diseqcid, value) "
                  "VALUES (:INPUTID,   :DEVID,   :VALUE) ");
    for (auto it = m_config.cbegin(); it != m_config.cend(); ++it)
    {
        query.bindValue(":INPUTID", cardinputid);
        query.bindValue(":DEVID",   it.key());
        query.bindValue(":VALUE",   QString::number(it.value()));
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevSettings::Store 2", query);
            return false;
        }
    }
    return true;
}

double DiSEqCDevSettings::GetValue(uint devid) const
{
    return m_config.value(devid, 0.0);
}

void DiSEqCDevSettings::SetValue(uint devid, double value)
{
    m_config[devid] = value;
    m_inputId = UINT32_MAX;
}

// ---------------------------------------------------------------------------
// Tree

DiSEqCDevTree::DiSEqCDevTree(void)
{
    Reset();
}

DiSEqCDevTree::~DiSEqCDevTree(void)
{
    delete m_root;
}

bool DiSEqCDevTree::Load(uint cardid)
{
    delete m_root;
    m_delete.clear();
    m_root = nullptr;

    uint rootid = 0;
    QString cardtype;
    if (!ReadCardTree(cardid, rootid, cardtype))
        return false;

    if (rootid)
    {
        m_root = DiSEqCDevDevice::CreateById(*this, rootid);
    }
    else if (cardtype.toUpper() == "DVB")
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("No device tree for cardid %1").arg(cardid));
    }

    return m_root != nullptr;
}

bool DiSEqCDevTree::Exists(uint cardid)
{
    uint rootid = 0;
    QString cardtype;
    return ReadCardTree(cardid, rootid, cardtype) && rootid != 0;
}

bool DiSEqCDevTree::Store(uint cardid)
{
    MSqlQuery query(MSqlQuery::InitCon());

    // Rows of devices destroyed since the last load or store go first; a
    // failure leaves the rest of the store to do what it can.
    for (uint devid : qAsConst(m_delete))
    {
        query.prepare("DELETE FROM diseqc_tree "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", devid);
        if (!query.exec())
            ZorvDB::DBError("DiSEqCDevTree::Store 1", query);

        query.prepare("DELETE FROM diseqc_config "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", devid);
        if (!query.exec())
            ZorvDB::DBError("DiSEqCDevTree::Store 2", query);
    }
    m_delete.clear();

    if (m_root && !m_root->Store())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to save DiSEqC tree.");
        return false;
    }

    query.prepare("UPDATE capturecard "
                  "SET diseqcid = :DEVID "
                  "WHERE cardid = :CARDID");
    query.bindValue(":DEVID", m_root ? m_root->GetDeviceID() : 0U);
    query.bindValue(":CARDID", cardid);
    if (!query.exec())
    {
        ZorvDB::DBError("DiSEqCDevTree::Store 3", query);
        return false;
    }
    return true;
}

bool DiSEqCDevTree::SetTone(bool on)
{
    if (DiSEqCFrontend::Current()->SetTone(m_fdFrontend, on))
        return true;
    const int err = errno;
    LOG(VB_GENERAL, LOG_ERR, LOC + "FE_SET_TONE failed" + DiSEqCErrorText(err));
    return false;
}

bool DiSEqCDevTree::Execute(const DiSEqCDevSettings &settings,
                            const DTVMultiplex &tuning)
{
    if (!m_root)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No root device tree node!");
        return false;
    }

    // Apply the voltage first: it powers the devices that hear the rest.
    ApplyVoltage(settings, tuning);

    // The tone would disturb the DiSEqC messages that follow.
    if (m_root->IsCommandNeeded(settings, tuning))
    {
        SetTone(false);
        DiSEqCFrontend::Sleep(kShortWait);
    }

    return m_root->Execute(settings, tuning);
}

void DiSEqCDevTree::Reset(void)
{
    if (m_root)
        m_root->Reset();
    m_lastVoltage = UINT32_MAX;
}

DiSEqCDevRotor *DiSEqCDevTree::FindRotor(const DiSEqCDevSettings &settings,
                                         uint index)
{
    DiSEqCDevDevice *node  = m_root;
    uint             count = 0;
    while (node)
    {
        auto *rotor = dynamic_cast<DiSEqCDevRotor *>(node);
        if (rotor && ++count > index)
            return rotor;
        node = node->GetSelectedChild(settings);
    }
    return nullptr;
}

DiSEqCDevLNB *DiSEqCDevTree::FindLNB(const DiSEqCDevSettings &settings)
{
    DiSEqCDevDevice *node = m_root;
    while (node)
    {
        if (auto *lnb = dynamic_cast<DiSEqCDevLNB *>(node))
            return lnb;
        node = node->GetSelectedChild(settings);
    }
    return nullptr;
}

DiSEqCDevDevice *DiSEqCDevTree::FindDevice(uint dev_id)
{
    return m_root ? m_root->FindDevice(dev_id) : nullptr;
}

void DiSEqCDevTree::SetRoot(DiSEqCDevDevice *root)
{
    if (root == m_root)
        return;
    DiSEqCDevDevice *old_root = m_root;
    m_root = root;
    delete old_root;
}

bool DiSEqCDevTree::SendCommand(uint adr, uint cmd, uint repeats,
                                uint data_len, const unsigned char *data) const
{
    if (data_len > 3 || (data_len > 0 && !data))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Bad DiSEqC command");
        return false;
    }

    uint8_t msg[6] = { kFramingCommand, uint8_t(adr), uint8_t(cmd), 0, 0, 0 };
    for (uint i = 0; i < data_len; ++i)
        msg[3 + i] = data[i];

    // The first transmission, then each repeat with its own framing after
    // the gap the bus wants between messages.
    DiSEqCFrontend *frontend = DiSEqCFrontend::Current();
    for (uint i = 0; i <= repeats; ++i)
    {
        if (i > 0)
        {
            msg[0] = kFramingRepeat;
            const int err = errno;
            DiSEqCFrontend::Sleep(kShortWait);
            errno = err;
        }
        if (!frontend->SendMasterCommand(m_fdFrontend, msg, 3 + data_len))
            return false;
    }
    return true;
}

bool DiSEqCDevTree::ResetDiseqc(bool hard_reset)
{
    Reset();

    if (hard_reset)
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC + "Power-cycling DiSEqC Bus");
        SetVoltage(kDiSEqCVoltageOff);
        DiSEqCFrontend::Sleep(kPowerOffWait);
    }

    SetVoltage(kDiSEqCVoltage18);
    DiSEqCFrontend::Sleep(kSettleWait);
    DiSEqCFrontend::Sleep(kSettleWait);

    LOG(VB_CHANNEL, LOG_INFO, LOC + "Resetting DiSEqC Bus");
    if (!SendCommand(kAddressAll, kCommandReset))
    {
        const int err = errno;
        LOG(VB_GENERAL, LOG_ERR, LOC + "DiSEqC reset failed" +
            DiSEqCErrorText(err));
        return false;
    }

    DiSEqCFrontend::Sleep(kResetWait);
    return true;
}

bool DiSEqCDevTree::Open(int fd_frontend)
{
    m_fdFrontend = fd_frontend;
    return ResetDiseqc(false);
}

bool DiSEqCDevTree::SetVoltage(uint voltage)
{
    if (voltage == m_lastVoltage)
        return true;

    LOG(VB_CHANNEL, LOG_INFO, LOC + "Changing LNB voltage to " +
        QString("%1V").arg(VoltageInVolts(voltage)));

    if (!DiSEqCFrontend::Current()->SetVoltage(m_fdFrontend, voltage))
    {
        const int err = errno;
        LOG(VB_GENERAL, LOG_ERR, LOC + "FE_SET_VOLTAGE failed" +
            DiSEqCErrorText(err));
        return false;
    }

    m_lastVoltage = voltage;
    return true;
}

bool DiSEqCDevTree::IsInNeedOfConf(void) const
{
    return m_root && m_root->GetDeviceType() != DiSEqCDevDevice::kTypeLNB;
}

bool DiSEqCDevTree::ApplyVoltage(const DiSEqCDevSettings &settings,
                                 const DTVMultiplex &tuning)
{
    uint voltage = kDiSEqCVoltage18;
    if (m_root)
        voltage = m_root->GetVoltage(settings, tuning);
    return SetVoltage(voltage);
}

// ---------------------------------------------------------------------------
// Device base

DiSEqCDevDevice::DiSEqCDevDevice(DiSEqCDevTree &tree, uint devid)
    : m_devid(devid), m_tree(tree)
{
}

DiSEqCDevDevice::~DiSEqCDevDevice()
{
    if (IsRealDeviceID())
        m_tree.AddDeferredDelete(m_devid);
}

DiSEqCDevDevice *DiSEqCDevDevice::FindDevice(uint dev_id)
{
    if (m_devid == dev_id)
        return this;

    const uint num_children = GetChildCount();
    for (uint ch = 0; ch < num_children; ++ch)
    {
        DiSEqCDevDevice *child = GetChild(ch);
        if (!child)
            continue;
        if (child->GetDeviceID() == dev_id)
            return child;
        if (DiSEqCDevDevice *dev = child->FindDevice(dev_id))
            return dev;
    }
    return nullptr;
}

QString DiSEqCDevDevice::TableToString(uint type, const TypeTable *table)
{
    for (; table->name; ++table)
    {
        if (table->value == type)
            return QString(table->name);
    }
    return {};
}

uint DiSEqCDevDevice::TableFromString(const QString &type,
                                      const TypeTable *table)
{
    const uint fallback = table->value;
    for (; table->name; ++table)
    {
        if (type == table->name)
            return table->value;
    }
    return fallback;
}

DiSEqCDevDevice::dvbdev_t DiSEqCDevDevice::DevTypeFromString(const QString &type)
{
    return dvbdev_t(TableFromString(type, kDevTypeTable));
}

DiSEqCDevDevice *DiSEqCDevDevice::CreateById(DiSEqCDevTree &tree, uint devid)
{
    QString type;
    QString desc;
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT type, description "
                      "FROM diseqc_tree "
                      "WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", devid);
        if (!query.exec() || !query.isActive())
        {
            ZorvDB::DBError("DiSEqCDevDevice::CreateById", query);
            return nullptr;
        }
        if (!query.next())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "CreateById failed to find dtv dev " + QString::number(devid));
            return nullptr;
        }
        type = query.value(0).toString();
        desc = query.value(1).toString();
    }

    DiSEqCDevDevice *node = CreateByType(tree, DevTypeFromString(type), devid);
    if (node)
    {
        node->SetDescription(desc);
        // A device whose own row is short still takes its slot.
        node->Load();
    }
    return node;
}

DiSEqCDevDevice *DiSEqCDevDevice::CreateByType(DiSEqCDevTree &tree,
                                               dvbdev_t type, uint devid)
{
    if (!devid)
        devid = tree.CreateFakeDiSEqCID();

    DiSEqCDevDevice *node = nullptr;
    switch (type)
    {
        case kTypeSwitch:
            node = new DiSEqCDevSwitch(tree, devid);
            node->SetDescription("Switch");
            break;
        case kTypeRotor:
            node = new DiSEqCDevRotor(tree, devid);
            node->SetDescription("Rotor");
            break;
        case kTypeLNB:
            node = new DiSEqCDevLNB(tree, devid);
            node->SetDescription("LNB");
            break;
        default:
            return nullptr;
    }

    node->SetDeviceType(type);
    return node;
}

bool DiSEqCDevDevice::StoreRow(const char *kind, const QString &subtype,
                               const std::vector<StoreColumn> &columns,
                               const char *label) const
{
    QStringList names {"parentid", "ordinal", "type", "description", "subtype"};
    QStringList holders {":PARENT", ":ORDINAL", ":KIND", ":DESC", ":TYPE"};
    for (const StoreColumn &c : columns)
    {
        names << c.column;
        holders << c.placeholder;
    }
    names << "cmd_repeat";
    holders << ":REPEAT";

    MSqlQuery query(MSqlQuery::InitCon());
    if (IsRealDeviceID())
    {
        QStringList sets;
        for (int i = 0; i < names.size(); ++i)
            sets << names[i] + " = " + holders[i];
        query.prepare("UPDATE diseqc_tree SET " + sets.join(", ") +
                      " WHERE diseqcid = :DEVID");
        query.bindValue(":DEVID", m_devid);
    }
    else
    {
        query.prepare("INSERT INTO diseqc_tree (" + names.join(", ") +
                      ") VALUES (" + holders.join(", ") + ")");
    }

    // A root has no parent: its parentid stays NULL.
    query.bindValue(":PARENT", m_parent ? QVariant(m_parent->GetDeviceID())
                                        : QVariant(QVariant::UInt));
    query.bindValue(":ORDINAL", m_ordinal);
    query.bindValue(":KIND",    kind);
    query.bindValue(":DESC",    m_desc);
    query.bindValue(":TYPE",    subtype);
    for (const StoreColumn &c : columns)
        query.bindValue(c.placeholder, c.value);
    query.bindValue(":REPEAT",  m_repeat);

    if (!query.exec())
    {
        ZorvDB::DBError(label, query);
        return false;
    }

    // Children store this id as their parent.
    if (!IsRealDeviceID())
        SetDeviceID(query.lastInsertId().toUInt());
    return true;
}
