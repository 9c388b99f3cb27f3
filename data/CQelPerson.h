/*
 * Holds one person's fields as a value type whose setters always return true. Copies keep the same
 * group pointer, so a copied person still names the original group until SetGroup changes it;
 * CQelGroup's copy does this for its own list. Additional info is the only field kept as 8-bit
 * text, and it is converted when set.
 */
#pragma once
// A person: one row of the Persons table. Every person belongs to a group (not owned).
#include <QString>

#include <string>

class CQelGroup;

class CQelPerson {
public:
    // Explicit, so a group pointer never turns into a person implicitly; without a group the
    // pointer stays null.
    explicit CQelPerson(CQelGroup* group = nullptr) : m_group(group) {}
    // Member-wise copy: the group pointer is copied, not the group, and so is the identifier, so a
    // copy carries the same row ID.
    CQelPerson(const CQelPerson&) = default;
    CQelPerson& operator=(const CQelPerson&) = default;
    ~CQelPerson() = default;

    CQelGroup* GetGroup() const { return m_group; }
    // The identifier by reference: caches compare and hand it out without copies.
    const int& GetID() const { return m_id; }
    QString GetLastName() const { return m_lastName; }
    QString GetFirstName() const { return m_firstName; }
    QString GetStreetAddress() const { return m_streetAddress; }
    QString GetPostCode() const { return m_postCode; }
    QString GetTown() const { return m_town; }
    QString GetCountry() const { return m_country; }
    QString GetPhone() const { return m_phone; }
    QString GetEmail() const { return m_email; }
    QString GetSex() const { return m_sex; }
    double GetDateOfBirth() const { return m_dateOfBirth; }
    int GetHeight() const { return m_height; }
    int GetWeight() const { return m_weight; }
    // 8-bit (Windows-1252) text.
    std::string GetAdditionalInfo() const { return m_additionalInfo; }
    double GetCreated() const { return m_created; }
    QString GetCustomID() const { return m_customID; }

    // Changes only this pointer; no group's person list gains or loses the person.
    bool SetGroup(CQelGroup* group) { m_group = group; return true; }
    bool SetID(int id) { m_id = id; return true; }
    bool SetLastName(const QString& v) { m_lastName = v; return true; }
    bool SetFirstName(const QString& v) { m_firstName = v; return true; }
    bool SetStreetAddress(const QString& v) { m_streetAddress = v; return true; }
    bool SetPostCode(const QString& v) { m_postCode = v; return true; }
    bool SetTown(const QString& v) { m_town = v; return true; }
    bool SetCountry(const QString& v) { m_country = v; return true; }
    bool SetPhone(const QString& v) { m_phone = v; return true; }
    bool SetEmail(const QString& v) { m_email = v; return true; }
    bool SetSex(const QString& v) { m_sex = v; return true; }
    bool SetDateOfBirth(double v) { m_dateOfBirth = v; return true; }
    bool SetHeight(int cm) { m_height = cm; return true; }
    bool SetWeight(int grams) { m_weight = grams; return true; }
    // Stored as Windows-1252: characters outside the code page become '?'.
    bool SetAdditionalInfo(const QString& v);
    bool SetCreated(double v) { m_created = v; return true; }
    bool SetCustomID(const QString& v) { m_customID = v; return true; }

private:
    CQelGroup* m_group = nullptr;  // not owned
    int m_id = -1;                 // -1 while the person has no row (e.g. built from a card)
    QString m_lastName;
    QString m_firstName;
    QString m_streetAddress;
    QString m_postCode;
    QString m_town;
    QString m_country;
    QString m_phone;
    QString m_email;
    QString m_sex;
    double m_dateOfBirth = 0.0;
    int m_height = 0;
    int m_weight = 0;
    // Windows-1252 bytes from port::toCp1252, unlike the QString fields; GetAdditionalInfo hands
    // them out unconverted.
    std::string m_additionalInfo;
    double m_created = 0.0;
    QString m_customID;
};
