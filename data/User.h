/*
 * Holds one user row as plain values with getters and setters, with nothing checked or shared. The
 * defaults stand until a setter replaces them: id -1, access level 3, last login 0 and no
 * automatic login.
 */
#pragma once
// A user of the balance programs: one row of BalanceUsers.
#include <QString>

class User {
public:
    User() = default;

    int GetID() const { return m_id; }
    QString GetUserName() const { return m_userName; }
    QString GetUserPassword() const { return m_userPassword; }
    int GetAccessLevel() const { return m_accessLevel; }
    double GetLastLogin() const { return m_lastLogin; }
    bool GetAutomaticLogin() const { return m_automaticLogin; }

    // Every setter stores its argument unchanged and returns true, so a caller cannot learn of a
    // refused value from the result.
    bool SetID(int id) { m_id = id; return true; }
    bool SetUserName(const QString& v) { m_userName = v; return true; }
    bool SetUserPassword(const QString& v) { m_userPassword = v; return true; }
    bool SetNameAndPassword(const QString& name, const QString& password)
    {
        m_userName = name;
        m_userPassword = password;
        return true;
    }
    bool SetAccessLevel(int v) { m_accessLevel = v; return true; }
    bool SetLastLogin(double v) { m_lastLogin = v; return true; }
    bool SetAutomaticLogin(bool v) { m_automaticLogin = v; return true; }

private:
    int m_id = -1;  // -1 until inserted
    QString m_userName;
    QString m_userPassword;
    int m_accessLevel = 3;
    double m_lastLogin = 0.0;
    bool m_automaticLogin = false;
};
