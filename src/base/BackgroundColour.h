#pragma once

#include <QString>

// The opaque colour that pixels with an opacity are laid over; invalid (the default) when there
// is none. A plain value, so the conversion core needs no QtGui to carry it.
class BackgroundColour
{
public:
    BackgroundColour() = default;
    BackgroundColour(int red, int green, int blue) : m_valid(true), m_red(red), m_green(green), m_blue(blue)
    {
    }

    // "#rgb", "#rrggbb" or a colour name as CSS has it ("white", "teal"); invalid for anything
    // else. Names need Qt's colour table, which comes with the QtGui readers (GuiReaders).
    static BackgroundColour FromName(const QString &name);

    bool isValid() const { return m_valid; }
    int red() const { return m_red; }
    int green() const { return m_green; }
    int blue() const { return m_blue; }

    friend bool operator==(const BackgroundColour &, const BackgroundColour &) = default;

private:
    bool m_valid = false;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};
