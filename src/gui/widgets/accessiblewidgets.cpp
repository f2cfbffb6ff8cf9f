/*
 * Gives Qt's accessibility layer a name, a role and a value for sliders, meters and the position
 * counter, which draw themselves. widgetAccessible() picks the adapter by class name, and the
 * adapter asks its widget afresh at each query, so it holds no copy that could go stale. Sliders
 * can also be changed through their adapter, which sends the same signals as a user's press and
 * release; meters and the counter can only be read.
 */
#include "gui/widgets/accessiblewidgets.h"

#include "gui/widgets/display.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/slider.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

#include <cmath>

namespace {

// A drawn widget's name: its own, else its tool tip.
QString nameOf(const QWidget *widget)
{
    // Both may be empty, and then the name is empty too.
    return widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName();
}

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SliderAccessible(Slider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    Slider *slider() const { return static_cast<Slider *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast must be explicit: the value interface is a second base class at another address
        // than the first, and the void pointer returned carries no type to correct that later.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(slider());
        if (t == QAccessible::Value)
            return QString::number(slider()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // As a key does: a press away from the knob.
    void setCurrentValue(const QVariant &value) override
    {
        if (!slider()->isEnabled())
            return;
        // Press, change, release, in this order, so that listeners see a complete gesture. The
        // release carries the value read back from the slider, not the one asked for. A value that
        // does not convert to a number counts as 0.
        emit slider()->sliderPressed();
        slider()->setValue(value.toInt());
        emit slider()->sliderReleased(slider()->value());
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }
};

class MeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit MeterAccessible(Meter *meter) : QAccessibleWidget(meter, QAccessible::Indicator) {}

    Meter *meter() const { return static_cast<Meter *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(meter());
        // The text is a rounded percentage, while currentValue() gives the raw level on a scale of
        // 0 to 1: 0.756 reads as "76%".
        if (t == QAccessible::Value)
            return QString::number(std::lround(meter()->level() * 100)) + '%';
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    QVariant currentValue() const override { return double(meter()->level()); }
    // The level is the meter's to report, so requests to set it are dropped, in line with the
    // read-only state.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

class DisplayAccessible : public QAccessibleWidget
{
public:
    explicit DisplayAccessible(widgets::Display *display)
        : QAccessibleWidget(display, QAccessible::StaticText)
    {}

    widgets::Display *display() const { return static_cast<widgets::Display *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // Unlike nameOf(), this does not look at the tool tip; it falls back to a translated fixed
        // name.
        if (t == QAccessible::Name)
            return widget()->accessibleName().isEmpty()
                       ? QCoreApplication::translate("widgets::Display", "Position counter")
                       : widget()->accessibleName();
        // Minutes and seconds are padded to two digits, hours are not: 1 hour, 2 minutes and 3
        // seconds give "1:02:03".
        if (t == QAccessible::Value)
            return QString("%1:%2:%3")
                .arg(display()->hours())
                .arg(display()->minutes(), 2, 10, QChar('0'))
                .arg(display()->seconds(), 2, 10, QChar('0'));
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QAccessibleInterface *widgetAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Qt asks with the object's own class name and then with those of its base classes, so a
    // subclass of Slider is served as well. The static casts rely on className being one of these
    // names.
    if (className == QLatin1String("Slider"))
        return new SliderAccessible(static_cast<Slider *>(object));
    if (className == QLatin1String("Meter"))
        return new MeterAccessible(static_cast<Meter *>(object));
    // The meta-object's class name includes the namespace, so it has to be spelled out here.
    if (className == QLatin1String("widgets::Display"))
        return new DisplayAccessible(static_cast<widgets::Display *>(object));
    // Null tells Qt to go on looking.
    return nullptr;
}
