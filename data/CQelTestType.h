/*
 * Value base for test protocols that holds their common fields; setters always return true, and
 * the virtual destructor lets a derived protocol be destroyed through a CQelTestType pointer.
 */
#pragma once
// The common part of a test protocol: identifier, name, author, description and creation time.
#include <QString>

class CQelTestType {
public:
    CQelTestType() = default;
    CQelTestType(const CQelTestType&) = default;
    CQelTestType& operator=(const CQelTestType&) = default;
    virtual ~CQelTestType() = default;

    int GetID() const { return m_id; }
    QString GetName() const { return m_name; }
    QString GetAuthor() const { return m_author; }
    QString GetDescription() const { return m_description; }
    double GetCreated() const { return m_created; }

    bool SetID(int id) { m_id = id; return true; }
    bool SetName(const QString& v) { m_name = v; return true; }
    bool SetAuthor(const QString& v) { m_author = v; return true; }
    bool SetDescription(const QString& v) { m_description = v; return true; }
    bool SetCreated(double v) { m_created = v; return true; }

private:
    // -1 until an identifier is set, the same default the other record types here use.
    int m_id = -1;
    QString m_name;
    QString m_author;
    QString m_description;
    double m_created = 0.0;
};
