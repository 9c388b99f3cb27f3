/*
 * Holds one Users row as plain values: the name, person identifier, password, access level and
 * last login, defaulting to empty or zero. Getters return copies. The text setters store a null
 * pointer as an empty string, and every setter answers true.
 */
#pragma once
// A row of the Users table (written only by the users controller). Texts are 8-bit (Windows-1252).
#include <string>

class CQelUser {
public:
    CQelUser() = default;

    std::string GetUserName() const { return m_userName; }
    int GetPersonID() const { return m_personID; }
    std::string GetUserPassword() const { return m_userPassword; }
    int GetAccessLevel() const { return m_accessLevel; }
    double GetLastLogin() const { return m_lastLogin; }

    bool SetUserName(const char* v) { m_userName = v ? v : ""; return true; }
    bool SetPersonID(int v) { m_personID = v; return true; }
    bool SetUserPassword(const char* v) { m_userPassword = v ? v : ""; return true; }
    bool SetAccessLevel(int v) { m_accessLevel = v; return true; }
    bool SetLastLogin(double v) { m_lastLogin = v; return true; }

private:
    std::string m_userName;
    int m_personID = 0;
    std::string m_userPassword;
    int m_accessLevel = 0;
    double m_lastLogin = 0.0;
};
