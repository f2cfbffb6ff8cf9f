#pragma once

#include "prefs/prefnode.h"

// A typed value of the preference tree. Strings are UTF-8 bytes and may be null; every
// conversion is total (no value makes a read fail or overflow).
class Prefvalue : public Prefnode
{
public:
    enum Type { UNSET = 0, BOOL = 1, INT = 2, FLOAT = 3, DOUBLE = 4, STRING = 5 };

    ~Prefvalue() override;

    int kind() const override { return VALUE; }
    bool writeText(FILE *file, int depth) const override;
    bool saveTo(QSettings &key) const override;

    int type() const { return _type; }

    void setBool(bool value);
    void setInt(int value);
    void setFloat(float value);
    void setDouble(double value);
    // A null argument stores a null string.
    void setString(const char *text);
    void setString(const QByteArray &text);
    void setString(const QString &text);
    // Stores text with its backslash escapes undone.
    void setEscaped(const char *text);
    void setEscaped(const QByteArray &text);
    // Infers the type from the text: unset, bool, int, float, double, quoted or plain string.
    void setFromText(const char *text);
    void setFromText(const QByteArray &text);
    void setFromText(const QString &text);

    bool toBool() const;
    int toInt() const;
    float toFloat() const;
    double toDouble() const;
    // The plain text form; for a string the string itself (null for a null string).
    QByteArray toText() const;
    // As toText(), but a string is quoted and escaped so that setFromText() reads it back.
    QByteArray quotedText() const;

private:
    friend class Prefgroup;

    explicit Prefvalue(const QByteArray &name);

    void setStringBytes(const QByteArray &bytes);
    static QByteArray numberText(double value, int decimals);

    int _type = UNSET;
    union {
        bool b;
        int i;
        float f;
        double d;
    } _value{};
    QByteArray _string;
};
