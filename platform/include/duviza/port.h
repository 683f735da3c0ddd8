// Ports of the platform: the port base with the port operations (direction,
// export to the host, enumeration, outline) and the base of multi-stream
// ports, which holds the names of its connections.
#pragma once
#include "duviza/model.h"

#include <string>

#include "duviza/view.h"

// The kind of host port a main model declares a port as: 0 a port that
// takes one stream, 1 one that takes several (the platform names no
// enumerators).
enum QV_HostPortType : int;

class DUVIZA_API QV_PortType : public QV_ModelTypeEx {
public:
    QV_PortType(bool declare, QV_Container* container);
    ~QV_PortType() override;

    // Whether a stream is connected to the port: false until the host says
    // so (a multiport's connections are connected when made). Generated
    // ports reach it as their base's QV_GENERICPORT::IsConnected.
    QV_FalseLOGICALPARAMETER IsConnected;

    virtual bool IsAPort() const;
    virtual bool IsAMultiport() const;
    // The direction the owner declared the port with (0, 4 input, 8 output)
    // until one is set.
    virtual int Direction() const;
    virtual void SetDirection(int direction);
    // A port is exported to the host with a host port type from the call
    // that gives the type until UnsetIsToBeExported; at first it is not.
    virtual bool IsToBeExported() const;
    virtual void UnsetIsToBeExported();
    virtual const char* HostPortType() const;
    virtual void HostPortType(const char* type);
    // The kind of host port the owner declares the port as; exports it.
    virtual void HostPortType(QV_HostPortType kind);
    // A readable outline: the port, its members and the ports among the
    // elements of its arrays; kept by the port (a model library that
    // overrides this reads it without owning it) until the next call.
    virtual const char* DumpStructure();
    // A single port is one port: itself. GetPort counts k down past each
    // port it passes and returns the one at which k falls below 0.
    int PortCount(bool all) override;
    QV_Containable* GetPort(int& k, bool all) override;
    // Connections of a multi-stream port; a single port has none (null).
    virtual QV_PortType* CreateConnectionPort(const char* name, unsigned tag);
    virtual QV_Type* FindConnectionPort(const char* name);

private:
    int m_direction = -1;  // -1: as declared
    bool m_exported = false;
    std::string m_hostType;
    int m_hostKind = -1;
    std::string m_outline;  // the last DumpStructure
    QV_STANDIN_MEMBERS(QV_PortType)
};

// The base of the generated ports' platform base.
class DUVIZA_API QV_PortTypeEx : public QV_PortType {
public:
    using QV_PortType::QV_PortType;
};

// A port that stands for any number of streams under one name. The base
// holds the set of connection names; the library's multiport adds an array
// of connection ports over it and creates connections by name.
class DUVIZA_API QV_MULTIPORT_BaseType : public QV_PortType {
public:
    QV_MULTIPORT_BaseType();
    ~QV_MULTIPORT_BaseType() override;
    bool IsAMultiport() const override;
    const char* QV_DefaultDESCRIPTION() const override;  // "Multiport"
    bool ContainerDerivesFrom(const char* name) override;

    // The set of the names of the connections made.
    QV_STRINGSET& ConnectionSet();
    // A stream connected under a name: the connection port the library
    // makes for it (CreateConnectionPort), or null.
    virtual QV_PortType* Connect(const char* name);
    // The connection of that name goes: the name leaves the set, and the
    // arrays over the set release its elements at once. False when there was
    // no such connection.
    virtual bool Disconnect(const char* name);

private:
    QV_STRINGSET m_names;
    QV_STANDIN_MEMBERS(QV_MULTIPORT_BaseType)
};
