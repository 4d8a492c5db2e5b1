/*
 * Binds the libxml2 functions of the XML import to typed member pointers, each looked up by its
 * exported C name in the constructor, so callers reach the library through the one object that
 * shared() returns.
 */
#include "XML2Library.h"

const XML2Library& XML2Library::shared()
{
    // C++ initialises a function-local static once even when several threads arrive together, so
    // each caller gets the object after the resolve() calls have run.
    static const XML2Library library;
    return library;
}

XML2Library::XML2Library()
    : VTRuntimeLibrary(QStringLiteral("xml2"), 2)
{
    resolve(initParser, "xmlInitParser");
    resolve(newParserContext, "xmlNewParserCtxt");
    resolve(freeParserContext, "xmlFreeParserCtxt");
    resolve(contextReadIO, "xmlCtxtReadIO");
    resolve(contextGetLastError, "xmlCtxtGetLastError");
    resolve(documentGetRootElement, "xmlDocGetRootElement");
    resolve(freeDocument, "xmlFreeDoc");
    resolve(nodeListGetString, "xmlNodeListGetString");
    resolve(getEntity, "xmlSAX2GetEntity");
    resolve(getParameterEntity, "xmlSAX2GetParameterEntity");
    resolve(stringLengthGetNodeList, "xmlStringLenGetNodeList");
    resolve(freeNodeList, "xmlFreeNodeList");
    resolve(getDocumentEntity, "xmlGetDocEntity");
    resolve(unlinkNode, "xmlUnlinkNode");
    resolve(freeNode, "xmlFreeNode");
    resolve(stopParser, "xmlStopParser");
    resolve(setStructuredErrorHandler, "xmlSetStructuredErrorFunc");
    resolve(structuredErrorHandler, "__xmlStructuredError");
    resolve(structuredErrorContext, "__xmlStructuredErrorContext");
    resolve(free, "xmlFree");
}
