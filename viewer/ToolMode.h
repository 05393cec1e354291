#pragma once

#include <QtGlobal>

// What the next press on a page creates.
enum ToolMode : qint32 { ToolModeNone = 0, ToolModeEllipse = 1, ToolModeRectangle = 2, ToolModeStickyNote = 3 };

// The annotation type that a tool creates; 0 for no tool and for any value that is no tool.
qint32 AnnotationTypeFromToolMode(qint32 mode);
