#include "XML2Library.h"

#include "VTRuntimeLibrary.h"

const XML2Library& XML2Library::shared()
{
    static const XML2Library library;
    return library;
}

XML2Library::XML2Library()
{
    VTRuntimeLibrary library(QStringLiteral("xml2"), 2);
    library.resolve(initParser, "xmlInitParser");
    library.resolve(newParserContext, "xmlNewParserCtxt");
    library.resolve(freeParserContext, "xmlFreeParserCtxt");
    library.resolve(contextReadIO, "xmlCtxtReadIO");
    library.resolve(contextGetLastError, "xmlCtxtGetLastError");
    library.resolve(documentGetRootElement, "xmlDocGetRootElement");
    library.resolve(freeDocument, "xmlFreeDoc");
    library.resolve(nodeListGetString, "xmlNodeListGetString");
    library.resolve(free, "xmlFree");
    m_loaded = library.isUsable();
    m_errorText = library.errorText();
}
