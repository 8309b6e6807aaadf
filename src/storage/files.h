#pragma once

// The six declared files with their record buffers and keys, as procedures use them: COP.CLIENT,
// SET(COP.CLIENTKEY), NEXT(COP). Each file object is its record data (the base subobject, byte for byte the
// record in the file) plus its open-file state and its keys.

#include "storage/declarations.h"
#include "storage/storage.h"
#include "values/types.h"

namespace quillard::storage {

class CopFile : public CopyRecord, public File {
 public:
  // The memo buffer is named by its address, as it is constructed only after File: its characters are its
  // first and only member.
  explicit CopFile(Storage& storage)
      : File(storage, kCopyFile, static_cast<CopyRecord*>(this), reinterpret_cast<char*>(&MEMO)) {}
  // Blanks the record buffer and the memo buffer.
  void clear() {
    static_cast<CopyRecord&>(*this) = CopyRecord{};
    MEMO.clear();
  }

  values::String<kCopyMemoSize> MEMO;  // the ad copy text
  Key CLIENTKEY{*this, 0};
  Key NEEDKEY{*this, 1};
  Key PRODKEY{*this, 2};
  Key ANNOUNCEKEY{*this, 3};
  Key SALESPERKEY{*this, 4};
};

class AnnFile : public AnnounceRecord, public File {
 public:
  explicit AnnFile(Storage& storage)
      : File(storage, kAnnounceFile, static_cast<AnnounceRecord*>(this), nullptr) {}
  void clear() { static_cast<AnnounceRecord&>(*this) = AnnounceRecord{}; }
  Key NAMEKEY{*this, 0};
};

class PerFile : public SalesperRecord, public File {
 public:
  explicit PerFile(Storage& storage)
      : File(storage, kSalesperFile, static_cast<SalesperRecord*>(this), nullptr) {}
  void clear() { static_cast<SalesperRecord&>(*this) = SalesperRecord{}; }
  Key PERSONKEY{*this, 0};
};

class StaFile : public StationRecord, public File {
 public:
  explicit StaFile(Storage& storage)
      : File(storage, kStationFile, static_cast<StationRecord*>(this), nullptr) {}
  void clear() { static_cast<StationRecord&>(*this) = StationRecord{}; }
};

class WriFile : public WriterRecord, public File {
 public:
  explicit WriFile(Storage& storage)
      : File(storage, kWriterFile, static_cast<WriterRecord*>(this), nullptr) {}
  void clear() { static_cast<WriterRecord&>(*this) = WriterRecord{}; }
  Key WRITEKEY{*this, 0};
};

class ProFile : public ProductRecord, public File {
 public:
  explicit ProFile(Storage& storage)
      : File(storage, kProductFile, static_cast<ProductRecord*>(this), nullptr) {}
  void clear() { static_cast<ProductRecord&>(*this) = ProductRecord{}; }
  Key PRODKEY{*this, 0};
};

// The six files of the program, in the order the program opens them.
struct Files {
  explicit Files(Storage& storage)
      : COP(storage), ANN(storage), PER(storage), STA(storage), WRI(storage), PRO(storage) {}

  CopFile COP;
  AnnFile ANN;
  PerFile PER;
  StaFile STA;
  WriFile WRI;
  ProFile PRO;

  File* all[6] = {&COP, &ANN, &PER, &STA, &WRI, &PRO};
};

}  // namespace quillard::storage
