#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypt.h"
#include "object_store.h"
#include "pdfalt/document.h"
#include "records.h"
#include "stream_reader.h"
#include "xref_reader.h"

namespace pdfalt {

// One outline item. Items own their children; sibling and parent links are observers.
struct TkvPDFOutline {
    std::uint32_t Owner = 0;
    std::int32_t ObjectNumber = 0;
    std::uint16_t Generation = 0;
    // A copy of the item's dictionary without /Parent, /Prev, /Count, /Last, /First and
    // /Next; nullptr when nothing else was left.
    std::unique_ptr<TkvPDFDictObject> Dict;
    bool IsClosed = false; // its /Count was negative
    TkvPDFOutline* Parent = nullptr;
    TkvPDFOutline* Prev = nullptr;
    TkvPDFOutline* Next = nullptr;
    std::vector<std::unique_ptr<TkvPDFOutline>> Children; // in order; FirstChild is the first

    TkvPDFOutline* FirstChild() const { return Children.empty() ? nullptr : Children[0].get(); }
};

// Everything a document holds between a reset and the next one. The loader fills it; the
// writer reads it.
struct TkvDocumentState {
    std::uint32_t Tag = 0;

    // While loading only: the file reader and the cross-reference reader over it, which
    // holds the classic list and the stream-entry list.
    std::unique_ptr<TkvPDFStreamReader> Reader;
    std::unique_ptr<TkvXRefHost> Host; // the loader's reference walk
    std::unique_ptr<TkvXRefReader> XRef;
    // Objects read only to look something up (name-tree nodes, an indirect /Kids array);
    // freed with the reader.
    std::vector<std::unique_ptr<TkvPDFIndirectObject>> Scratch;

    TkvPDFObjectStore Store;
    // One indirect object per page, in document order (observers of Store items).
    std::vector<TkvPDFIndirectObject*> Pages;
    TkvPDFTrailer Trailer;
    TkvPDFCatalog Catalog;
    TkvPDFInfo Info;
    // Top-level outline items, in order, and the outline root's other entries (nullptr when
    // the document has no outline root).
    std::vector<std::unique_ptr<TkvPDFOutline>> Outlines;
    std::unique_ptr<TkvPDFDictObject> OutlineRoot;
    // Named destinations: a name's text (a name without "/", a string's bytes) and its
    // explicit destination array.
    std::map<std::string, std::unique_ptr<TkvPDFArrayObject>> NamedDestinations;

    std::unique_ptr<TkvPDFDecrypt> Decryptor;
    std::unique_ptr<TkvPDFEncryption> Encryptor;
    std::unique_ptr<TkvPDFEncryptionSettings> Encryption =
        std::make_unique<TkvPDFEncryptionSettings>();

    // The object-number counter of a save; reset to 3.
    std::int32_t SaveCounter = 3;

    bool LoadStarted = false; // a load ran on this state, finished or not
    bool IsLoaded = false;
    bool IsEncrypted = false;
    bool IsOwner = false;
    // Object streams wait for the decryptor in an encrypted document.
    bool ObjectStreamsPending = false;
};

} // namespace pdfalt
