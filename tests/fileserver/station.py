# A station on the share: a small SMB client that does what a DOS node of
# the board does with a store: open its files for reading and writing, lock
# the store's regions (failing at once when another holds them), read,
# write, unlock. The test drives it through standard input, one command a
# line, and reads one reply a line: "ok ..." or "err REASON".
#
#   login PORT SHARE          connect to 127.0.0.1:PORT as guest
#   open NAME                 -> ok H       (H names the open file: the
#                             smallest number no open file has)
#   close H
#   lock H START LEN          exclusive, fail immediately
#   unlock H START LEN
#   read H OFFSET LEN         -> ok HEX
#   write H OFFSET HEX
#   add CTL IDX REC CRC SLOTS append the record (hex, as it is to be
#                             stored) under the store's locks and index it
#                             with the key's CRC at the first empty slot of
#                             SLOTS, its probe path (index slot numbers,
#                             comma-separated); -> ok RECNO
#   snapshot CTL IDX RECLEN   both files whole, under both locks
#                             -> ok CTLHEX IDXHEX
#
# impacket's own lock call joins its lock elements as text, which Python 3
# cannot send; the LOCK requests are built here.
import sys
import time

from impacket import nt_errors
from impacket import smb3structs as smb2
from impacket.smbconnection import SMBConnection, SessionError

SLOT = 6
# The store's regions: the data lock over record 0 of the data file (its
# length is the record length), the index lock over the index's header
# slot. The data lock is taken first and released last.
INDEX_LOCK = (0, SLOT)
# How long add and snapshot wait for the store's locks, as the store does.
GIVE_UP_S = 20.0


class Refused(Exception):
    pass


def status_name(code):
    entry = nt_errors.ERROR_MESSAGES.get(code)
    return entry[0] if entry else "0x%08X" % code


class Station:
    def __init__(self):
        self.conn = None
        self.tree = None
        self.files = {}

    def login(self, port, share):
        conn = SMBConnection("127.0.0.1", "127.0.0.1", sess_port=int(port), timeout=10)
        conn.login("", "")
        self.tree = conn.connectTree(share)
        self.conn = conn
        return "ok"

    def open(self, name):
        fid = self.conn.openFile(
            self.tree, name,
            desiredAccess=smb2.FILE_READ_DATA | smb2.FILE_WRITE_DATA,
            shareMode=smb2.FILE_SHARE_READ | smb2.FILE_SHARE_WRITE | smb2.FILE_SHARE_DELETE)
        h = 1
        while h in self.files:
            h += 1
        self.files[h] = fid
        return h

    def fid(self, h):
        return self.files[int(h)]

    def close(self, h):
        self.conn.closeFile(self.tree, self.files.pop(int(h)))

    def lock_request(self, h, start, length, flags):
        element = smb2.SMB2_LOCK_ELEMENT()
        element["Offset"] = int(start)
        element["Length"] = int(length)
        element["Flags"] = flags
        request = smb2.SMB2Lock()
        request["FileID"] = self.fid(h)
        request["LockCount"] = 1
        request["LockSequence"] = 0
        request["Locks"] = element.getData()
        server = self.conn.getSMBServer()
        packet = server.SMB_PACKET()
        packet["Command"] = smb2.SMB2_LOCK
        packet["TreeID"] = self.tree
        packet["Data"] = request
        answer = server.recvSMB(server.sendSMB(packet))
        if answer["Status"] != nt_errors.STATUS_SUCCESS:
            raise Refused(status_name(answer["Status"]))

    def lock(self, h, start, length):
        self.lock_request(h, start, length,
                          smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)

    def unlock(self, h, start, length):
        self.lock_request(h, start, length, smb2.SMB2_LOCKFLAG_UNLOCK)

    def read(self, h, offset, length):
        data = b""
        while len(data) < int(length):
            part = self.conn.readFile(self.tree, self.fid(h), int(offset) + len(data),
                                      int(length) - len(data))
            if not part:
                break
            data += part
        return data

    def write(self, h, offset, data):
        self.conn.writeFile(self.tree, self.fid(h), data, int(offset))

    def size(self, h):
        info = self.conn.getSMBServer().queryInfo(
            self.tree, self.fid(h), fileInfoClass=smb2.SMB2_FILE_STANDARD_INFO)
        return smb2.FILE_STANDARD_INFORMATION(info)["EndOfFile"]

    def under_store_locks(self, ctl, idx, rec_len, work):
        """Runs work() holding the data lock, then the index lock, as the
        store does; retries a refused lock every millisecond."""
        deadline = time.monotonic() + GIVE_UP_S
        for h, region in ((ctl, (0, rec_len)), (idx, INDEX_LOCK)):
            while True:
                try:
                    self.lock(h, *region)
                    break
                except Refused:
                    if time.monotonic() > deadline:
                        if h == idx:
                            self.unlock(ctl, 0, rec_len)
                        raise
                    time.sleep(0.001)
        try:
            return work()
        finally:
            self.unlock(idx, *INDEX_LOCK)
            self.unlock(ctl, 0, rec_len)

    def add(self, ctl, idx, record, crc, slots):
        """Appends a record and indexes it at the first empty slot of its
        key's probe path; the header slot counts the appended records."""
        rec_len = len(record)

        def work():
            header = self.read(idx, 0, SLOT)
            rec_count = int.from_bytes(header[2:4], "little")
            target = None
            for s in slots:
                slot = self.read(idx, s * SLOT, SLOT)
                if int.from_bytes(slot[4:6], "little") == 0:
                    target = s
                    break
            if target is None:
                return "err full"
            rec_no = max(1, -(-self.size(ctl) // rec_len))
            self.write(ctl, rec_no * rec_len, record)
            self.write(idx, target * SLOT,
                       bytes([record[0], 0]) + crc.to_bytes(2, "little") + rec_no.to_bytes(2, "little"))
            self.write(idx, 0, bytes(2) + (rec_count + 1).to_bytes(2, "little") + bytes(2))
            return "ok %d" % rec_no

        return self.under_store_locks(ctl, idx, rec_len, work)

    def snapshot(self, ctl, idx, rec_len):
        def work():
            return "ok %s %s" % (self.read(ctl, 0, self.size(ctl)).hex(),
                                 self.read(idx, 0, self.size(idx)).hex())

        return self.under_store_locks(ctl, idx, rec_len, work)

    def run(self, words):
        verb, args = words[0], words[1:]
        if verb == "login":
            return self.login(*args)
        if verb == "open":
            return "ok %d" % self.open(args[0])
        if verb == "close":
            self.close(args[0])
        elif verb == "lock":
            self.lock(*args)
        elif verb == "unlock":
            self.unlock(*args)
        elif verb == "read":
            return "ok " + self.read(*args).hex()
        elif verb == "write":
            self.write(args[0], args[1], bytes.fromhex(args[2]))
        elif verb == "add":
            return self.add(int(args[0]), int(args[1]), bytes.fromhex(args[2]), int(args[3]),
                            [int(s) for s in args[4].split(",")])
        elif verb == "snapshot":
            return self.snapshot(int(args[0]), int(args[1]), int(args[2]))
        else:
            return "err unknown command " + verb
        return "ok"


def main():
    station = Station()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        try:
            reply = station.run(words)
        except Refused as e:
            reply = "err " + str(e)
        except SessionError as e:
            reply = "err " + status_name(e.getErrorCode())
        except Exception as e:  # a station that cannot go on says why
            reply = "err " + " ".join(str(e).split())
        sys.stdout.write(reply + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
