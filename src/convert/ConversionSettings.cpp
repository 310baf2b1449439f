#include "ConversionSettings.h"

#include "CPictureConverter.h"

int ConversionSettings::ApplyTo(CPictureConverter &converter, Scope scope) const
{
    int result = 1;
    if (scope == Scope::EveryMode || mode == HtmlText) {
        converter.SetFontSize(fontSize);
        result = converter.SetFillFromText(fill);
    }
    converter.SetMode(mode);
    converter.SetOutputSizeRule(SizeRule());
    return result;
}

OutputSize ConversionSettings::SizeRule() const
{
    OutputSize rule;
    rule.width = qMax(outputWidth, 0);
    rule.mode = mode;
    return rule;
}
