// Inventories: counted lists of chassis, weapons, ammunition and equipment.
// A pilot's game-type record owns one, the lab and salvage build them, and
// every vehicle configuration is one.
#pragma once

#include <cstdint>
#include <vector>

#include "plat_files.h"

struct QRdrNode;
class CQTrovConfig;
class CQGameType;
class CQTrov;
class CQVehicle;
class CQWeaponGroups;

// Reads little-endian fields from an open file, never past a byte budget: the
// rest of the file, or one archive entry.
class CQInvReader {
 public:
  explicit CQInvReader(PlatFile file);  // up to the end of the file
  CQInvReader(PlatFile file, int64_t budget);
  bool Bytes(void* p, uint32_t n);
  bool Get32(int32_t* v);
  bool Get8(uint8_t* v);
  bool Back4();  // steps back over the last 4 bytes read
  int64_t Left() const { return left_; }
  PlatFile File() const { return file_; }

 private:
  PlatFile file_;
  int64_t left_;
};

enum { kItemChassis = 0, kItemWeapon = 1, kItemAmmo = 2, kItemEquipment = 3 };

class CQInventoryItem {
 public:
  CQInventoryItem() = default;
  virtual ~CQInventoryItem() = default;
  virtual float GetMass(int n = -1) const { (void)n; return 0.0f; }
  virtual void SetPosition(int value) { position = value; }
  virtual int GetPosition(int chassis) const { (void)chassis; return position; }
  virtual int GetKind() const { return -1; }
  virtual void SetIndex(int value) { (void)value; }
  virtual int GetIndex() const { return -1; }
  virtual int GetCriticalSlots() const { return 0; }
  // Formats the list text into buf (always terminated) and returns buf.
  virtual const char* GetLabel(char* buf, int size) const;
  virtual const char* GetName(char* buf, int size) const;
  virtual bool Equals(const CQInventoryItem* other) const { (void)other; return false; }
  virtual bool Write(PlatFile file) const;
  virtual bool Read(CQInvReader& in);

  virtual int GetVariant() const { return 0; }
  virtual void SetVariant(int value) { (void)value; }
  // A new item of the given kind (null for an unknown kind).
  static CQInventoryItem* Make(int kind);

  int32_t count = 0;
  int32_t assignment = 0;
  int32_t position = -1;
  int32_t unlimited = 0;
};

class CQChassisItem : public CQInventoryItem {
 public:
  float GetMass(int) const override { return 0.0f; }
  int GetKind() const override { return kItemChassis; }
  void SetIndex(int value) override { chassis = value; }
  int GetIndex() const override { return chassis; }
  int GetCriticalSlots() const override { return 0; }
  const char* GetLabel(char* buf, int size) const override;
  const char* GetName(char* buf, int size) const override;
  bool Equals(const CQInventoryItem* other) const override;
  int32_t chassis = 0;
};

class CQWeaponItem : public CQInventoryItem {
 public:
  float GetMass(int n) const override;
  int GetPosition(int chassis) const override;
  int GetKind() const override { return kItemWeapon; }
  void SetIndex(int value) override { weapon = value; }
  int GetIndex() const override { return weapon; }
  int GetCriticalSlots() const override;
  const char* GetLabel(char* buf, int size) const override;
  const char* GetName(char* buf, int size) const override;
  bool Equals(const CQInventoryItem* other) const override;
  bool Write(PlatFile file) const override;
  bool Read(CQInvReader& in) override;
  int GetVariant() const override { return variant; }
  void SetVariant(int value) override { variant = value; }
  int32_t weapon = 0;
  int32_t variant = 2;
};

class CQAmmoItem : public CQInventoryItem {
 public:
  float GetMass(int n) const override;
  int GetKind() const override { return kItemAmmo; }
  void SetIndex(int value) override { weapon = value; }
  int GetIndex() const override { return weapon; }
  int GetCriticalSlots() const override { return 1; }
  const char* GetLabel(char* buf, int size) const override;
  const char* GetName(char* buf, int size) const override;
  bool Equals(const CQInventoryItem* other) const override;
  int32_t weapon = 0;
};

class CQEquipmentItem : public CQInventoryItem {
 public:
  float GetMass(int n) const override;
  int GetKind() const override { return kItemEquipment; }
  void SetIndex(int value) override { type = value; }
  int GetIndex() const override { return type; }
  int GetCriticalSlots() const override;
  const char* GetLabel(char* buf, int size) const override;
  const char* GetName(char* buf, int size) const override;
  bool Equals(const CQInventoryItem* other) const override;
  bool Write(PlatFile file) const override;
  bool Read(CQInvReader& in) override;
  int GetVariant() const override { return variant; }
  void SetVariant(int value) override { variant = value; }
  int32_t type = 0;
  int32_t variant = 3;
};

class CQInventory {
 public:
  explicit CQInventory(bool unlimited = false);
  virtual ~CQInventory();
  CQInventory(const CQInventory&) = delete;
  CQInventory& operator=(const CQInventory&) = delete;

  virtual CQInventoryItem* AddItem(const CQInventoryItem* key, int n);
  virtual CQInventoryItem* AddAmmo(int weapon, int n);
  virtual CQInventoryItem* AddEquipment(int type, int variant, int n);
  virtual CQInventoryItem* AddWeapon(int weapon, int variant);
  virtual bool RemoveItem(const CQInventoryItem* key, int n);
  virtual bool RemoveEquipment(int type, int variant);

  void Clear();
  void FillWithEverything();
  static CQInventory* Create(QRdrNode* node);
  void ReadFromReader(QRdrNode* node);
  CQInventoryItem* Find(const CQInventoryItem* key) const;
  CQInventoryItem* Locate(const CQInventoryItem* key) const;
  int CountOf(const CQInventoryItem* key) const;
  int CountChassis() const;
  CQInventoryItem* AddChassis(int chassis);
  bool RemoveChassis(int chassis);
  void AddConfigItems(const CQInventory* config);
  void RemoveAll(const CQInventory* config);
  bool AddTrov(int chassis, const CQInventory* config);
  bool AddTrovByName(int chassis, const char* name);
  bool RemoveTrov(int chassis, const CQInventory* config);
  bool CanSupply(int chassis, const CQInventory* second, const CQInventory* config) const;
  float GetTotalTonnage() const;
  void AddAll(const CQInventory* other);
  void Assign(const CQInventory* other);
  bool WriteBinary(PlatFile file) const;
  // Reads the items of the binary form and appends them. False (with the items
  // read so far kept) on an unknown kind, a count beyond the bytes left or a
  // short read.
  bool ReadBinary(PlatFile file);
  bool ReadBinary(CQInvReader& in);
  // The binary form on the open pilot file of a game-type record. Reading
  // answers false only when the file is damaged (the record's pilot is then
  // marked); a file that ends before the form leaves the items as they are.
  bool WriteBinaryFor(CQGameType* record) const;
  bool ReadBinaryFor(CQGameType* record);

  // Salvage: the chassis goes along on rand & 1 of the engine's generator.
  void AddSalvageChassis(int chassis, bool legDestroyed);
  // A destroyed Trov's chassis, weapons with their ammunition, and equipment
  // on parts still standing.
  void AddSalvageOf(CQTrov* trov);
  // Every weapon of the groups (the target designator aside) and the units
  // its counter holds, which are taken out of the counter.
  void AddSalvageWeapons(CQWeaponGroups* groups, int defaultVariant);
  // A destroyed vehicle's weapons in half of the cases; true when skipped.
  bool AddSalvageWeaponsRandom(CQVehicle* vehicle);

  int Count() const { return static_cast<int>(items_.size()); }
  CQInventoryItem* Item(int i) const { return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)] : nullptr; }
  bool Unlimited() const { return unlimited_ != 0; }

 protected:
  CQInventoryItem* Append(CQInventoryItem* item);
  void RemoveAt(int i);
  int IndexOfItem(const CQInventoryItem* item) const;

  std::vector<CQInventoryItem*> items_;
  uint8_t unlimited_ = 0;
};

// count + n kept within 0 .. INT32_MAX.
inline int32_t InvClampAdd(int32_t count, int64_t n) {
  int64_t v = static_cast<int64_t>(count) + n;
  return static_cast<int32_t>(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v);
}

// Little-endian writes on an open file; false when a write fails.
namespace invio {
bool put32(PlatFile f, int32_t v);
bool put8(PlatFile f, uint8_t v);
bool putBytes(PlatFile f, const void* p, uint32_t n);
}  // namespace invio
