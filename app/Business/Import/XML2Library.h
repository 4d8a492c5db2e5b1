#pragma once

#include "VTRuntimeLibrary.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

// The functions of libxml2 the XML import uses, from the library loaded the first time an
// XML file is imported rather than when the program starts.
// Every function is there when loaded() is true.
class XML2Library : public VTRuntimeLibrary
{
public:
    // The process's one copy, loaded on first use.
    static const XML2Library& shared();

    decltype(&::xmlInitParser) initParser = nullptr;
    decltype(&::xmlNewParserCtxt) newParserContext = nullptr;
    decltype(&::xmlFreeParserCtxt) freeParserContext = nullptr;
    decltype(&::xmlCtxtReadIO) contextReadIO = nullptr;
    decltype(&::xmlCtxtGetLastError) contextGetLastError = nullptr;
    decltype(&::xmlDocGetRootElement) documentGetRootElement = nullptr;
    decltype(&::xmlFreeDoc) freeDocument = nullptr;
    decltype(&::xmlNodeListGetString) nodeListGetString = nullptr;
    decltype(&::xmlSAX2GetEntity) getEntity = nullptr;
    decltype(&::xmlSAX2GetParameterEntity) getParameterEntity = nullptr;
    decltype(&::xmlStringLenGetNodeList) stringLengthGetNodeList = nullptr;
    decltype(&::xmlFreeNodeList) freeNodeList = nullptr;
    decltype(&::xmlGetDocEntity) getDocumentEntity = nullptr;
    decltype(&::xmlUnlinkNode) unlinkNode = nullptr;
    decltype(&::xmlFreeNode) freeNode = nullptr;
    decltype(&::xmlStopParser) stopParser = nullptr;
    // The calling thread's handler of errors raised without a parser, and its context.
    decltype(&::xmlSetStructuredErrorFunc) setStructuredErrorHandler = nullptr;
    decltype(&::__xmlStructuredError) structuredErrorHandler = nullptr;
    decltype(&::__xmlStructuredErrorContext) structuredErrorContext = nullptr;
    // The library's deallocator is a variable of its own.
    xmlFreeFunc* free = nullptr;

private:
    XML2Library();
};
