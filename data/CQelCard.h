/*
 * Holds the column values of one Cards row in memory, with getters and setters and no checks. The
 * card controller reads these values to bind its INSERT and UPDATE statements and sets the ID
 * after an insert.
 */
#pragma once
// A row of the Cards table (written only by the cards controller's write operations).
#include <QString>

// Only pointed to here, so the person's header is not needed.
class CQelPerson;

class CQelCard {
public:
    CQelCard() = default;

    int GetID() const { return m_id; }
    CQelPerson* GetPerson() const { return m_person; }
    int GetCardType() const { return m_cardType; }
    int GetStartHour() const { return m_startHour; }
    int GetEndHour() const { return m_endHour; }
    double GetCardIssued() const { return m_cardIssued; }
    double GetCardExpires() const { return m_cardExpires; }
    QString GetWelcomeName() const { return m_welcomeName; }
    QString GetComments() const { return m_comments; }
    int GetSupervisorID() const { return m_supervisorID; }

    // Every setter stores its value unchanged and answers true, so the results carry no
    // information.
    bool SetID(int id) { m_id = id; return true; }
    bool SetPerson(CQelPerson* person) { m_person = person; return true; }
    bool SetCardType(int v) { m_cardType = v; return true; }
    bool SetStartHour(int v) { m_startHour = v; return true; }
    bool SetEndHour(int v) { m_endHour = v; return true; }
    bool SetCardIssued(double v) { m_cardIssued = v; return true; }
    bool SetCardExpires(double v) { m_cardExpires = v; return true; }
    bool SetWelcomeName(const QString& v) { m_welcomeName = v; return true; }
    bool SetComments(const QString& v) { m_comments = v; return true; }
    bool SetSupervisorID(int v) { m_supervisorID = v; return true; }

private:
    // Stays 0 until the controller stores the card and sets the new identifier.
    int m_id = 0;
    // May be null; the controller then writes PersonID 0.
    CQelPerson* m_person = nullptr;  // not owned
    int m_cardType = 0;
    int m_startHour = 0;
    int m_endHour = 0;
    double m_cardIssued = 0.0;
    double m_cardExpires = 0.0;
    QString m_welcomeName;
    QString m_comments;
    int m_supervisorID = 0;
};
