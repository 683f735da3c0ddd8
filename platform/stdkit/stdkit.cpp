/*
 * Defines the generic model, structure and port wrappers, which pass their declare flag and
 * container straight to their platform bases, and the two- and three-dimensional array bases. Each
 * array base turns its typed keys into one list of texts, integers through QV_IntKey, in the order
 * of its dimensions, and hands that list to FindKey; SetDim passes its sets to SetDimSets in the
 * same order.
 */
#include "StandardKit380_1/stdkit.h"
#include "duviza/standin/model.h"

QV_GENERICMODEL::QV_GENERICMODEL(bool declare, QV_Container* c) : QV_ModelTypeEx2(declare, c) {}
QV_GENERICMODEL::~QV_GENERICMODEL() = default;
QV_GENERICSTRUCTURE::QV_GENERICSTRUCTURE(bool declare, QV_Container* c) : QV_StructureTypeEx(declare, c) {}
QV_GENERICSTRUCTURE::~QV_GENERICSTRUCTURE() = default;
QV_GENERICPORT::QV_GENERICPORT(bool declare, QV_Container* c) : QV_PortTypeEx(declare, c) {}
QV_GENERICPORT::~QV_GENERICPORT() = default;

QV_BASE_II::QV_BASE_II() = default;
QV_BASE_II::~QV_BASE_II() = default;
QV_BASE_IS::QV_BASE_IS() = default;
QV_BASE_IS::~QV_BASE_IS() = default;
QV_BASE_SS::QV_BASE_SS() = default;
QV_BASE_SS::~QV_BASE_SS() = default;
QV_BASE_ISS::QV_BASE_ISS() = default;
QV_BASE_ISS::~QV_BASE_ISS() = default;
QV_BASE_SIS::QV_BASE_SIS() = default;
QV_BASE_SIS::~QV_BASE_SIS() = default;

void QV_BASE_II::SetDim(QV_Set& s1, QV_Set& s2) { SetDimSets({&s1, &s2}); }
QV_Type* QV_BASE_II::Find(int i1, int i2) const { return FindKey({QV_IntKey(i1), QV_IntKey(i2)}); }
void QV_BASE_IS::SetDim(QV_Set& s1, QV_Set& s2) { SetDimSets({&s1, &s2}); }
// A null string becomes an empty key, since building a std::string from a null pointer is
// undefined.
QV_Type* QV_BASE_IS::Find(int i1, const char* s2) const { return FindKey({QV_IntKey(i1), s2 ? s2 : ""}); }
void QV_BASE_SS::SetDim(QV_Set& s1, QV_Set& s2) { SetDimSets({&s1, &s2}); }
QV_Type* QV_BASE_SS::Find(const char* s1, const char* s2) const { return FindKey({s1 ? s1 : "", s2 ? s2 : ""}); }
void QV_BASE_ISS::SetDim(QV_Set& s1, QV_Set& s2, QV_Set& s3) { SetDimSets({&s1, &s2, &s3}); }
QV_Type* QV_BASE_ISS::Find(int i1, const char* s2, const char* s3) const {
    return FindKey({QV_IntKey(i1), s2 ? s2 : "", s3 ? s3 : ""});
}
void QV_BASE_SIS::SetDim(QV_Set& s1, QV_Set& s2, QV_Set& s3) { SetDimSets({&s1, &s2, &s3}); }
// Key parts keep the parameter order that matches the sets given to SetDim, so Find("A", 3, "B")
// looks up {"A", QV_IntKey(3), "B"}.
QV_Type* QV_BASE_SIS::Find(const char* s1, int i2, const char* s3) const {
    return FindKey({s1 ? s1 : "", QV_IntKey(i2), s3 ? s3 : ""});
}
