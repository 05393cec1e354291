#pragma once

#include "platform/ui/WebModule.h"
#include "platform/ui/WebView.h"

#include <memory>

// A web view made as the program makes its views: through the web module.
inline std::unique_ptr<platform::WebView> moduleWebView()
{
    return std::unique_ptr<platform::WebView>(platform::WebModule::createView(nullptr));
}
