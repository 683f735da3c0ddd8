// The model-base library of the platform stand-in: the bases of generated
// models, structures and ports, and the arrays over two and three sets.
#pragma once
#include "duviza/model.h"
#include "duviza/port.h"

// Declares the exported bases for generated models, structures and ports, each built from a
// declare flag and the container it belongs to, and matrix bases over two or three sets. SetDim
// sizes a matrix with one set per dimension, and Find looks up an element with one key per
// dimension, each an integer or a string as its parameter types show.
class STDKIT_API QV_GENERICMODEL : public QV_ModelTypeEx2 {
public:
    QV_GENERICMODEL(bool declare, QV_Container* container);
    ~QV_GENERICMODEL() override;
};

class STDKIT_API QV_GENERICSTRUCTURE : public QV_StructureTypeEx {
public:
    QV_GENERICSTRUCTURE(bool declare, QV_Container* container);
    ~QV_GENERICSTRUCTURE() override;
};

class STDKIT_API QV_GENERICPORT : public QV_PortTypeEx {
public:
    QV_GENERICPORT(bool declare, QV_Container* container);
    ~QV_GENERICPORT() override;
};

// Both Find keys are integers.
class STDKIT_API QV_BASE_II : public QV_Matrix {
public:
    QV_BASE_II();
    ~QV_BASE_II() override;
    void SetDim(QV_Set& s1, QV_Set& s2);
    QV_Type* Find(int i1, int i2) const;
};
// The first Find key is an integer, the second a string.
class STDKIT_API QV_BASE_IS : public QV_Matrix {
public:
    QV_BASE_IS();
    ~QV_BASE_IS() override;
    void SetDim(QV_Set& s1, QV_Set& s2);
    QV_Type* Find(int i1, const char* s2) const;
};
class STDKIT_API QV_BASE_SS : public QV_Matrix {
public:
    QV_BASE_SS();
    ~QV_BASE_SS() override;
    void SetDim(QV_Set& s1, QV_Set& s2);
    QV_Type* Find(const char* s1, const char* s2) const;
};
// The first Find key is an integer, the other two are strings.
class STDKIT_API QV_BASE_ISS : public QV_Matrix {
public:
    QV_BASE_ISS();
    ~QV_BASE_ISS() override;
    void SetDim(QV_Set& s1, QV_Set& s2, QV_Set& s3);
    QV_Type* Find(int i1, const char* s2, const char* s3) const;
};
// The Find keys are a string, an integer, then a string.
class STDKIT_API QV_BASE_SIS : public QV_Matrix {
public:
    QV_BASE_SIS();
    ~QV_BASE_SIS() override;
    void SetDim(QV_Set& s1, QV_Set& s2, QV_Set& s3);
    QV_Type* Find(const char* s1, int i2, const char* s3) const;
};
