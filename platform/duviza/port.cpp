/*
 * Ports keep their own direction and export settings, and a port array (QV_Matrix) hands one set
 * of such settings down to all its port elements. Each write made on a port directly raises a
 * process-wide count, while writes made during a hand-down are not counted. Each array records
 * that count after its last hand-down and skips a repeat of the same setting only while the count
 * is unchanged. Multiports add a set of connection names, and ports are looked up through arrays
 * by an index that each port counts down.
 */
#include "duviza/standin/model.h"

#include "counters.h"

namespace {
// Port settings given to ports one by one, not handed down by their array:
// while the count stands, an array's port elements hold the settings it
// last handed to all of them, and handing the same again changes nothing.
std::uint64_t g_portWrites = 0;
// True only inside QV_Matrix::ApplyPortSettings(element), so the port setters called from there
// leave g_portWrites alone.
bool g_handingDown = false;
void CountPortWrite() {
    if (!g_handingDown) ++g_portWrites;
}
}  // namespace

QV_PortType::QV_PortType(bool declare, QV_Container* container)
    : QV_ModelTypeEx(declare, container), IsConnected(false) {}
QV_PortType::~QV_PortType() = default;

bool QV_PortType::Connected() const { return IsConnected.CurrentValue().Logical(); }
void QV_PortType::SetConnected(bool connected) { IsConnected.Set(connected); }

bool QV_PortType::IsAPort() const { return true; }
bool QV_PortType::IsAMultiport() const { return false; }
bool QV_PortType::IsToBeExported() const { return m_exported; }
const char* QV_PortType::HostPortType() const { return m_hostType.c_str(); }

// A negative stored direction means this port was given none, so the declared one applies; for
// example -1 falls back to DeclaredDirection(), while 0 or 2 are returned as they are.
int QV_PortType::Direction() const { return m_direction >= 0 ? m_direction : DeclaredDirection(); }
void QV_PortType::SetDirection(int direction) {
    m_direction = direction;
    CountPortWrite();
}

void QV_PortType::UnsetIsToBeExported() {
    m_exported = false;
    m_hostType.clear();
    CountPortWrite();
}

// Marks the port exported; a null type stores an empty host type.
void QV_PortType::HostPortType(const char* type) {
    m_exported = true;
    m_hostType = type ? type : "";
    CountPortWrite();
}

// Marks the port exported and records the kind; the host type text keeps its previous value.
void QV_PortType::HostPortType(QV_HostPortType kind) {
    m_exported = true;
    m_hostKind = kind;
    CountPortWrite();
}

// The text is rebuilt on every call into m_outline, so the returned pointer stays valid only until
// the next call on this port; each array property adds an indented line per port element.
const char* QV_PortType::DumpStructure() {
    std::string out = std::string(*Name() ? Name() : "(port)") + "  " + KindName() + "  direction " +
                      std::to_string(Direction()) + (IsToBeExported() ? "  exported as " + m_hostType : "") + "\n";
    for (int i = 0; i < PropertyCount(); ++i) {
        QV_Containable* p = Property(i);
        out += std::string("  ") + p->Name() + "  " + p->KindName() + "\n";
        if (auto* arr = dynamic_cast<QV_Matrix*>(p))
            for (int e = 0; e < arr->ElementCount(); ++e)
                if (auto* port = dynamic_cast<QV_PortType*>(arr->ElementAt(e)))
                    out += std::string("    ") + p->Name() + "(" + port->Name() + ")  " + port->KindName() + "\n";
    }
    m_outline = std::move(out);
    return m_outline.c_str();
}

int QV_PortType::PortCount(bool) { return 1; }

// k counts down across a walk of ports: this port is returned when k was 0, otherwise k drops by
// one and null tells the caller to go on; for example k=2 leaves k=1 and returns null.
QV_Containable* QV_PortType::GetPort(int& k, bool) { return --k < 0 ? this : nullptr; }

// The base port makes no connection ports, so Connect on it yields null.
QV_PortType* QV_PortType::CreateConnectionPort(const char*, unsigned) { return nullptr; }
QV_Type* QV_PortType::FindConnectionPort(const char*) { return nullptr; }

// ---------------------------------------------------------------------------
QV_MULTIPORT_BaseType::QV_MULTIPORT_BaseType() : QV_PortType(false, nullptr), m_names(true) {}
QV_MULTIPORT_BaseType::~QV_MULTIPORT_BaseType() = default;

bool QV_MULTIPORT_BaseType::IsAMultiport() const { return true; }
const char* QV_MULTIPORT_BaseType::QV_DefaultDESCRIPTION() const { return kDescription; }
QV_STRINGSET& QV_MULTIPORT_BaseType::ConnectionSet() { return m_names; }

bool QV_MULTIPORT_BaseType::ContainerDerivesFrom(const char* name) {
    return qv_stricmp(name, kDescription) == 0 || QV_PortType::ContainerDerivesFrom(name);
}

QV_PortType* QV_MULTIPORT_BaseType::Connect(const char* name) {
    // Only a port that CreateConnectionPort actually made is marked connected; null passes
    // straight back.
    QV_PortType* port = CreateConnectionPort(name, 0);
    if (port) port->SetConnected(true);
    return port;
}

bool QV_MULTIPORT_BaseType::Disconnect(const char* name) {
    // An unknown name returns false and changes nothing; after a removal each array property is
    // told to Follow.
    if (!m_names.Remove(name)) return false;
    for (int i = 0; i < PropertyCount(); ++i)
        if (auto* arr = dynamic_cast<QV_Matrix*>(Property(i))) arr->Follow();
    return true;
}

// ---------------------------------------------------------------------------
// The ports among an array's elements.
int QV_Matrix::PortCount(bool all) const {
    // With all, each port element adds its own PortCount(true), which is 1 for a plain port;
    // without it, each port element counts once; other elements never count.
    int n = 0;
    for (int e = 0; e < ElementCount(); ++e)
        if (auto* port = dynamic_cast<QV_PortType*>(ElementAt(e))) n += all ? port->PortCount(true) : 1;
    return n;
}

QV_Containable* QV_Matrix::GetPort(int& k, bool all) const {
    // Same countdown as QV_PortType::GetPort, with k shared across elements: with two port
    // elements and k=1, the first takes k to 0 and the second is returned.
    for (int e = 0; e < ElementCount(); ++e) {
        auto* port = dynamic_cast<QV_PortType*>(ElementAt(e));
        if (!port) continue;
        if (all) {
            if (QV_Containable* found = port->GetPort(k, true)) return found;
        } else if (--k < 0) {
            return port;
        }
    }
    return nullptr;
}

void QV_Matrix::ApplyPortSettings(QV_Type* element) const {
    auto* port = dynamic_cast<QV_PortType*>(element);
    if (!port) return;
    // The flag keeps these setter calls from counting as ports' own writes, so the snapshot taken
    // after the pass still matches.
    g_handingDown = true;
    // A negative array direction means the array sets none; export is handed down only once the
    // array has set it one way or the other.
    if (m_portDirection >= 0) port->SetDirection(m_portDirection);
    if (m_portExportSet) {
        if (m_portExported)
            port->HostPortType(m_portHostType.c_str());
        else
            port->UnsetIsToBeExported();
    }
    g_handingDown = false;
}

// The settings to every element; a setting the array holds already needs
// no pass while no port was given one of its own since the last.
void QV_Matrix::ApplyPortSettings() {
    for (const auto& e : m_elems) ApplyPortSettings(e.obj);
    qv_internal::CountArraySteps(m_elems.size());
    // Snapshot of the count, which lets the setters below skip an identical setting until some
    // port is written on its own.
    m_portWrites = g_portWrites;
}

void QV_Matrix::SetDirection(int direction) {
    // Example: SetDirection(1) twice hands down once; if any port then gets SetDirection(2)
    // directly, the count moves and the next SetDirection(1) hands down again.
    if (direction == m_portDirection && m_portWrites == g_portWrites) return;
    m_portDirection = direction;
    ApplyPortSettings();
}

void QV_Matrix::HostPortType(const char* type) {
    // A null type is treated as the empty string, both for the comparison and for what is stored.
    const std::string t = type ? type : "";
    if (m_portExportSet && m_portExported && t == m_portHostType && m_portWrites == g_portWrites) return;
    m_portExportSet = true;
    m_portExported = true;
    m_portHostType = t;
    ApplyPortSettings();
}

void QV_Matrix::UnsetIsToBeExported() {
    // Skips only when the array already handed down "not exported" and no port has been written on
    // its own since.
    if (m_portExportSet && !m_portExported && m_portWrites == g_portWrites) return;
    m_portExportSet = true;
    m_portExported = false;
    m_portHostType.clear();
    ApplyPortSettings();
}
