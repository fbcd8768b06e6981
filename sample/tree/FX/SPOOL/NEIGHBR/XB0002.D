From bob Mon Dec 22 08:52:19 2025 remote from neighbr
Received: by neighbr (Taylor UUCP); Mon, 22 Dec 2025 08:52:19 +0100
From: Bob <bob@neighbr>
To: fax@gwnode
Subject: FAX +49 30 7654321
Message-ID: <20251222085219.B0002@neighbr>

Please send this page to the office.
