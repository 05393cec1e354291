/*
 * Translates the tool chosen in the viewer into the type of annotation that a press on the page
 * then creates.
 */
#include "viewer/ToolMode.h"

#include "model/Annotation.h"

qint32 AnnotationTypeFromToolMode(qint32 mode)
{
    switch (mode) {
    case ToolModeEllipse:
        return AnnotationTypeEllipse;
    case ToolModeRectangle:
        return AnnotationTypeRectangle;
    case ToolModeStickyNote:
        return AnnotationTypeStickyNote;
    default:
        return 0;
    }
}
